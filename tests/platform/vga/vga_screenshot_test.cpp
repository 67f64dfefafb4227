// Screenshots of a headless run come out at the scan-line resolution of the mode; one of a frame
// that the monitor shows black as it resyncs is black and says so.
#include <gtest/gtest.h>

#include <string>

#include "host/common/image_io.h"
#include "host/headless/headless_host.h"
#include "tests/platform/vga/vga_test_util.h"
#include "tests/support/scratch.h"

namespace {

using namespace vga_test;

// Paints the whole 64 KB window in colour 15, then waits for retraces without end. Like the two
// programs below it never returns, so the run stops at the frame limit in its options.
void ShowModeY() {
    SetModeYProgram();
    // Map Mask 0Fh sends each byte to all four planes, so one poke colours four neighbouring
    // pixels.
    platform::Out16(0x3c4, 0x0f02);
    // The counter is 32 bits wide because a 16-bit one would wrap to 0 before reaching 10000h.
    for (uint32_t a = 0; a < 0x10000; ++a) platform::PokeB(0xa000, static_cast<uint16_t>(a), 15);
    for (;;) WaitRetrace();
}

void ShowMode13() {
    platform::BiosSetVideoMode(0x13);
    // 64000 is 320 x 200, one byte a pixel; each row is scanned twice, hence a picture 400 lines
    // high.
    for (uint32_t a = 0; a < 64000; ++a) platform::PokeB(0xa000, static_cast<uint16_t>(a), 14);
    for (;;) WaitRetrace();
}

void ShowText() {
    platform::PokeW(0xb800, 0, 0x7fdb);  // a full block, white on grey
    for (;;) WaitRetrace();
}

TEST(VgaScreenshot, PngHasTheScanLineResolution) {
    struct Case {
        void (*main)();
        int width, height;
        // As 0xRRGGBB: Rgb(63, 63, 21) is 0xffff55, since 21 widens to (21 * 255 + 31) / 63 = 85.
        uint32_t top_left;
    };
    const Case cases[] = {{ShowModeY, 360, 480, Rgb(63, 63, 63)},
                          {ShowMode13, 320, 400, Rgb(63, 63, 21)},
                          {ShowText, 720, 400, Rgb(63, 63, 63)}};
    const test_support::ScratchDir dir;
    int n = 0;
    for (const Case& c : cases) {
        const std::string file = (dir / ("vga_shot_" + std::to_string(n++) + ".png")).string();
        host::HostOptions options;
        options.headless = true;
        // The run goes one frame past the one captured, which comes late enough for the picture to
        // be complete.
        options.frames = 6;
        host::Screenshot shot;
        shot.when.is_frame = true;
        shot.when.frame = 5;
        shot.file = file;
        options.screenshots.push_back(shot);
        const host::ProgramInfo program{"vgatest", "VGATEST", c.main};
        EXPECT_EQ(host::RunHeadless(program, options), 0);
        pc::Frame frame;
        std::string error;
        // An unreadable file ends the test here, as the checks below need a decoded frame.
        ASSERT_TRUE(host::ReadPng(file, frame, error)) << error;
        EXPECT_EQ(frame.width, c.width);
        EXPECT_EQ(frame.height, c.height);
        EXPECT_EQ(frame.At(0, 0), c.top_left) << file;
        // ShowText fills only the first character cell, so its last pixel stays black; the other
        // programs cover the whole screen.
        EXPECT_EQ(frame.At(c.width - 1, c.height - 1), c.main == ShowText ? 0u : c.top_left);
    }
}

// The program sets mode 13h in the machine's first frame: that frame is black, and its
// screenshot's note names it; the next frame's has none.
TEST(VgaScreenshot, AFrameShownBlackAsTheMonitorResyncsIsNoted) {
    const test_support::ScratchDir scratch;
    const std::string dir = scratch.Path().string() + "/";
    host::HostOptions options;
    options.headless = true;
    options.frames = 3;
    for (const char* name : {"f1", "f2"}) {
        host::Screenshot shot;
        shot.when.is_frame = true;
        shot.when.frame = name[1] - '0';
        shot.file = dir + "vga_resync_" + name + ".png";
        options.screenshots.push_back(shot);
    }
    const host::ProgramInfo program{"vgatest", "VGATEST", ShowMode13};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(host::RunHeadless(program, options), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Matching the whole of stderr also proves that the second screenshot gets no note.
    EXPECT_EQ(err, "vgatest: note: " + options.screenshots[0].file +
                       " shows frame 1 black: the display's timing changed during it and the "
                       "monitor resyncs\n");
    const uint32_t expected[] = {0, Rgb(63, 63, 21)};
    for (int i = 0; i < 2; ++i) {
        pc::Frame frame;
        std::string error;
        ASSERT_TRUE(host::ReadPng(options.screenshots[static_cast<size_t>(i)].file, frame, error))
            << error;
        EXPECT_EQ(frame.width, 320);
        EXPECT_EQ(frame.height, 400);
        EXPECT_EQ(frame.At(160, 200), expected[i]) << i;
    }
}

}  // namespace

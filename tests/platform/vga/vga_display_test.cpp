// The picture and the timing that the registers give: mode Y, mode 13h, scrolling, split
// screen, scan-line height, mid-frame changes and the retrace bit.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/platform/vga/vga_test_util.h"

namespace {

using namespace vga_test;

class ModeYDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        SetModeYProgram();
        LoadDistinctPalette();
        FillPlanesWithPattern();
    }
    pc::Machine machine;
};

TEST_F(ModeYDisplay, ShowsThe360By480PictureFromOffsetZero) {
    const pc::Frame& frame = NextWholeFrame(machine);
    EXPECT_TRUE(FrameShows(frame, 360, 480, [](int x, int y) { return ModeYPixel(x, y); }));
}

TEST_F(ModeYDisplay, ScrollsThroughTheRingOfRows) {
    struct Case {
        uint16_t start;
        uint8_t panning;
        uint32_t x0, y0;  // the logical pixel at the top left
    };
    // Row 728 begins at 65520: rows 728 to 1207 show at their wrapped offsets. Start 901 with
    // panning value 2 is position (5, 10): one pixel further than the address alone.
    const Case cases[] = {{65520, 0, 0, 728}, {901, 2, 5, 10}, {901, 0, 4, 10}, {90, 6, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        SetStartAddress(c.start);
        SetPanning(c.panning);
        const pc::Frame& frame = NextWholeFrame(machine);
        EXPECT_TRUE(FrameShows(frame, 360, 480, [&](int x, int y) {
            return ModeYPixel(c.x0 + static_cast<uint32_t>(x), c.y0 + static_cast<uint32_t>(y));
        }));
    }
}

TEST_F(ModeYDisplay, StartAddressTakesEffectAtTheNextFrame) {
    WaitRetrace();
    // In the middle of the picture: the frame being scanned keeps the old start address.
    machine.RunUntil(machine.Now() + 8 * pc::kNsPerMs);
    SetStartAddress(90 * 100);
    WaitRetrace();
    EXPECT_TRUE(FrameShows(machine.Vga().LastFrame(), 360, 480,
                           [](int x, int y) { return ModeYPixel(x, y); }));
    WaitRetrace();
    EXPECT_TRUE(FrameShows(machine.Vga().LastFrame(), 360, 480,
                           [](int x, int y) { return ModeYPixel(x, y + 100); }));
}

TEST_F(ModeYDisplay, PanningShowsFromTheLineAfterTheBeam) {
    WaitRetrace();
    machine.RunUntil(machine.Now() + 8 * pc::kNsPerMs);
    SetPanning(2);
    const int64_t beam_line = machine.Vga().Beam().line;
    ASSERT_GT(beam_line, 100);
    ASSERT_LT(beam_line, 400);
    WaitRetrace();
    EXPECT_TRUE(FrameShows(machine.Vga().LastFrame(), 360, 480, [&](int x, int y) {
        return ModeYPixel(static_cast<uint32_t>(x + (y > beam_line ? 1 : 0)), y);
    }));
}

TEST(Mode13Display, ShowsThe320By200PictureOn400ScanLines) {
    pc::Machine machine;
    platform::BiosSetVideoMode(0x13);
    LoadDistinctPalette();
    for (uint32_t a = 0; a < 64000; ++a)
        platform::PokeB(0xa000, static_cast<uint16_t>(a), static_cast<uint8_t>(a / 320 + a % 320));
    const auto row_color = [](int x, int row) { return DistinctColor((row + x) & 0xff); };
    EXPECT_TRUE(FrameShows(NextWholeFrame(machine), 320, 400,
                           [&](int x, int y) { return row_color(x, y / 2); }));

    // Line compare 60, written as the split-line routine does (07h bit 4 passes the protect bit):
    // scan lines 0 to 60 show the picture, from line 61 on video memory shows again from 0.
    WaitRetrace();
    SetCrtc(0x18, 60);
    SetCrtc(0x07, GetCrtc(0x07) & ~0x10);
    SetCrtc(0x09, GetCrtc(0x09) & ~0x40);
    EXPECT_TRUE(FrameShows(NextWholeFrame(machine), 320, 400, [&](int x, int y) {
        return row_color(x, y <= 60 ? y / 2 : (y - 61) / 2);
    }));

    // Maximum scan line 24: each pixel row takes 25 scan lines, so 16 rows fill the picture.
    SetCrtc(0x18, 0xff);
    SetCrtc(0x07, GetCrtc(0x07) | 0x10);
    SetCrtc(0x09, 24);
    EXPECT_TRUE(FrameShows(NextWholeFrame(machine), 320, 400,
                           [&](int x, int y) { return row_color(x, y / 25); }));

    // Double scan (bit 7) doubles each row scan on top of the maximum scan line.
    const struct {
        uint8_t value;
        int lines_per_row;
    } scans[] = {{0x80, 2}, {0x81, 4}, {0x03, 4}, {0x82, 6}};
    for (const auto& scan : scans) {
        SetCrtc(0x09, scan.value);
        EXPECT_TRUE(FrameShows(NextWholeFrame(machine), 320, 400,
                               [&](int x, int y) { return row_color(x, y / scan.lines_per_row); }))
            << std::hex << int{scan.value};
    }
}

TEST(Mode13Display, DacChangeInTheMiddleOfAFrameShowsFromTheNextLine) {
    pc::Machine machine;
    platform::BiosSetVideoMode(0x13);
    for (uint32_t a = 0; a < 64000; ++a) platform::PokeB(0xa000, static_cast<uint16_t>(a), 5);
    WaitRetrace();
    machine.RunUntil(machine.Now() + 6 * pc::kNsPerMs);
    platform::Out8(0x3c8, 5);
    platform::Out8(0x3c9, 10);
    platform::Out8(0x3c9, 20);
    const int64_t beam_line = machine.Vga().Beam().line;  // the third byte came in this line
    platform::Out8(0x3c9, 30);
    ASSERT_GT(beam_line, 50);
    ASSERT_LT(beam_line, 350);
    WaitRetrace();
    const uint32_t before = Rgb(42, 0, 42);  // default entry 5, magenta
    EXPECT_TRUE(FrameShows(machine.Vga().LastFrame(), 320, 400,
                           [&](int, int y) { return y <= beam_line ? before : Rgb(10, 20, 30); }));
}

TEST(VgaTiming, FrameRatesComeFromTheRegisters) {
    struct Case {
        const char* name;
        void (*set)();
        double rate_hz;
        int width, height;
    };
    const Case cases[] = {
        {"mode Y", [] { SetModeYProgram(); }, 28.322e6 / (112 * 8) / 527, 360, 480},
        {"mode 13h", [] { platform::BiosSetVideoMode(0x13); }, 25.175e6 / 800 / 449, 320, 400},
        {"text mode", [] { platform::BiosSetVideoMode(0x03); }, 28.322e6 / 900 / 449, 720, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc::Machine machine;
        c.set();
        WaitRetrace();
        const pc::TimeNs first_ns = machine.Vga().LastFrame().time_ns;
        const uint64_t first = machine.Vga().LastFrame().number;
        for (int i = 0; i < 100; ++i) WaitRetrace();
        const pc::Frame& frame = machine.Vga().LastFrame();
        EXPECT_EQ(frame.number, first + 100);
        // The poll sees the retrace within one port read of its start.
        EXPECT_LE(machine.Now() - frame.time_ns, pc::Costs::kPortAccessNs);
        EXPECT_EQ(frame.width, c.width);
        EXPECT_EQ(frame.height, c.height);
        const double rate_hz =
            100.0 * pc::kNsPerSecond / static_cast<double>(frame.time_ns - first_ns);
        EXPECT_NEAR(rate_hz, c.rate_hz, 0.001);
    }
    EXPECT_NEAR(28.322e6 / (112 * 8) / 527, 59.98, 0.005);
    EXPECT_NEAR(25.175e6 / 800 / 449, 70.09, 0.005);
}

TEST(VgaTiming, RetraceBitIsSetOnTheRetraceLinesOnly) {
    pc::Machine machine;
    SetModeYProgram();
    WaitRetrace();
    WaitRetrace();
    const pc::TimeNs start_ns = machine.Vga().LastFrame().time_ns;  // line 490 begins
    machine.EnableTrace(true, false);
    // One frame of polling, as a program's retrace loop reads the port.
    while (machine.Now() < start_ns + 16'671'000) platform::In8(0x3da);
    constexpr double kDotHz = 28.322e6;
    bool saw_display = false;
    bool saw_horizontal_blank = false;
    pc::TimeNs retrace_ends_ns = 0;  // the first read that sees the retrace over
    bool in_retrace = false;
    int reads = 0;
    for (const pc::BusEvent& e : machine.Trace()) {
        if (e.kind != pc::BusEvent::Kind::kPortRead || e.address != 0x3da) continue;
        ++reads;
        // The beam position of the read, counted from the retrace start (line 490).
        const auto dots = static_cast<int64_t>(
            std::floor(static_cast<double>(e.time_ns - start_ns + 1) * kDotHz / 1e9));
        const int64_t line = (490 + dots / 896) % 527;
        const int64_t dot = dots % 896;
        const bool retrace = (e.value & 0x08) != 0;
        EXPECT_EQ(retrace, line == 490 || line == 491) << "line " << line;
        if (in_retrace && !retrace && retrace_ends_ns == 0) retrace_ends_ns = e.time_ns;
        in_retrace = retrace;
        const bool outside = line >= 480 || dot >= 90 * 8;
        EXPECT_EQ((e.value & 0x01) != 0, outside) << "line " << line << " dot " << dot;
        if (!outside) saw_display = true;
        if (outside && line < 480) saw_horizontal_blank = true;
    }
    EXPECT_TRUE(saw_display);
    EXPECT_TRUE(saw_horizontal_blank);
    // The retrace lasts two lines, about 63 microseconds; the poll sees its end with its next
    // read, one port access later.
    EXPECT_NEAR(static_cast<double>(retrace_ends_ns - start_ns), 2 * 896 / kDotHz * 1e9 + 500, 502);
    // A loop of reads written out is made read by read: one a microsecond, the port's cost,
    // but for the time the BIOS timer handler takes when its tick comes during the frame.
    EXPECT_LE(reads, 16'671);
    EXPECT_GE(reads, 16'600);
}

}  // namespace

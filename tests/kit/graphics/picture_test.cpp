// What the graphics kernel's operations leave in the planes and on the rendered screen: plane
// bytes read back through Read Map Select, and the frames the VGA scans out.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "kit/graphics/lines.h"
#include "kit/graphics/mode13.h"
#include "kit/graphics/mode_y.h"
#include "kit/graphics/palette.h"
#include "platform/pc/machine.h"
#include "platform/pc/vga/vga.h"
#include "platform/platform.h"
#include "tests/kit/graphics/line_reference.h"

namespace {

using kit_test::Pixel;

// A 6-bit DAC value as the screen shows it.
constexpr uint32_t Intensity(uint32_t c) { return (c * 255 + 31) / 63; }
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
    return Intensity(r) << 16 | Intensity(g) << 8 | Intensity(b);
}

uint8_t PlaneByte(int plane, uint16_t offset) {
    platform::Out16(0x3ce, static_cast<uint16_t>(0x04 | plane << 8));
    return platform::PeekB(0xa000, offset);
}

class PictureTest : public ::testing::Test {
protected:
    // The frame scanned out completely after everything drawn so far.
    const pc::Frame& Shown() {
        kit::graphics::WaitRetrace();
        kit::graphics::WaitRetrace();
        return m_machine.Vga().LastFrame();
    }

    // The pixels of a frame that are not black.
    static std::set<Pixel> Lit(const pc::Frame& frame) {
        std::set<Pixel> lit;
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                if (frame.At(x, y) & 0xffffff) lit.insert({x, y});
            }
        }
        return lit;
    }

    void StartModeY() {
        kit::graphics::SetModeY();
        kit::graphics::ClearScreen(0);
    }

    pc::Machine m_machine;
};

TEST_F(PictureTest, ClearScreenFillsAllFourPlanesToTheLastByte) {
    kit::graphics::SetModeY();
    kit::graphics::ClearScreen(7);
    for (int plane = 0; plane < 4; ++plane) {
        for (uint32_t offset = 0; offset < 0x10000; ++offset) {
            ASSERT_EQ(PlaneByte(plane, static_cast<uint16_t>(offset)), 7) << plane << ":" << offset;
        }
    }
    const pc::Frame& frame = Shown();
    ASSERT_EQ(frame.width, 360);
    ASSERT_EQ(frame.height, 480);
    const uint32_t colour7 = frame.At(0, 0);
    for (const uint32_t p : frame.pixels.Rgb()) ASSERT_EQ(p, colour7);
}

TEST_F(PictureTest, PixelsLandInTheirPlaneAndWrapAroundTheWindow) {
    StartModeY();
    kit::graphics::PutPixel(64, 728, 9);  // 728 x 90 + 16 wraps to offset 0, plane 0
    EXPECT_EQ(PlaneByte(0, 0), 9);
    for (const int plane : {1, 2, 3}) EXPECT_EQ(PlaneByte(plane, 0), 0);
    kit::graphics::PutPixel(0, -1, 10);
    EXPECT_EQ(PlaneByte(0, 65446), 10);
    kit::graphics::PutPixel(359, 479, 11);
    EXPECT_EQ(PlaneByte(3, 43199), 11);
    kit::graphics::PutPixel(360, 2, 15);  // spills into pixel (0, 3)
    EXPECT_EQ(Lit(Shown()), (std::set<Pixel>{{0, 0}, {0, 3}, {359, 479}}));
}

TEST_F(PictureTest, XorPixelTwiceRestoresThePixel) {
    StartModeY();
    kit::graphics::PutPixel(6, 4, 0x35);
    kit::graphics::PutPixel(7, 4, 0x44);  // the neighbour in the same byte keeps its value
    kit::graphics::XorPixel(6, 4, 0x0f);
    EXPECT_EQ(PlaneByte(2, 361), 0x3a);
    EXPECT_EQ(PlaneByte(3, 361), 0x44);
    kit::graphics::XorPixel(6, 4, 0x0f);
    EXPECT_EQ(PlaneByte(2, 361), 0x35);
    EXPECT_EQ(PlaneByte(3, 361), 0x44);
}

TEST_F(PictureTest, LinesAndSpansShowTheirPixelsOnly) {
    StartModeY();
    kit::graphics::DrawLine(0, 0, 10, 3, 15);
    kit::graphics::DrawHorizontalSpan(3, 20, 300, 15);
    kit::graphics::DrawVerticalLine(200, 100, 140, 15);
    kit::graphics::DrawLine(350, 470, 250, 300, 15);
    std::set<Pixel> expected = kit_test::ReferenceLine(0, 0, 10, 3);
    for (int x = 3; x <= 300; ++x) expected.insert({x, 20});
    for (int y = 100; y <= 140; ++y) expected.insert({200, y});
    const auto steep = kit_test::ReferenceLine(350, 470, 250, 300);
    expected.insert(steep.begin(), steep.end());
    const pc::Frame& frame = Shown();
    EXPECT_EQ(Lit(frame), expected);
    EXPECT_EQ(frame.At(5, 2), Rgb(63, 63, 63));  // colour 15 of the default palette
}

TEST_F(PictureTest, ScrollPositionMovesThePictureOverTheRing) {
    StartModeY();
    kit::graphics::PutPixel(100, 738, 15);
    kit::graphics::PutPixel(12, 25, 15);
    kit::graphics::PutPixel(40, 600, 15);
    // At the start: row 738 is 64 pixels before row 10 in the ring (offset 909).
    EXPECT_EQ(Lit(Shown()), (std::set<Pixel>{{12, 25}, {36, 10}}));
    // From row 728 on: row 738 shows as row 10, row 25 lies in the ring as row 753 moved 64
    // pixels to the right, row 600 is out of sight.
    kit::graphics::SetScrollPosition(0, 728);
    EXPECT_EQ(Lit(Shown()), (std::set<Pixel>{{100, 10}, {76, 25}}));
    // Rows 300 to 779: row 600, row 738, and row 25 again as row 753.
    kit::graphics::SetScrollPosition(0, 300);
    EXPECT_EQ(Lit(Shown()), (std::set<Pixel>{{40, 300}, {100, 438}, {76, 453}}));
    // One byte and one pixel of panning from row 10: (12, 25) shows at (7, 15), and row 738,
    // offset 909, 8 bytes after the start, at (31, 0).
    kit::graphics::SetScrollPosition(5, 10);
    EXPECT_EQ(Lit(Shown()), (std::set<Pixel>{{7, 15}, {31, 0}}));
}

TEST_F(PictureTest, SetColorReadsBackThroughReadPalette) {
    StartModeY();
    kit::graphics::PaletteBlock block{};
    kit::graphics::ReadPalette(block);
    EXPECT_EQ(block[45], 63);  // the default palette: colour 15 is white
    EXPECT_EQ(block[46], 63);
    EXPECT_EQ(block[47], 63);
    kit::graphics::SetColor(245, 0, 28, 37);
    kit::graphics::ReadPalette(block);
    EXPECT_EQ(block[735], 0);
    EXPECT_EQ(block[736], 28);
    EXPECT_EQ(block[737], 37);
}

// The screen during a fade, frame by frame: one unit darker every two frames, black at the end,
// entry 0 untouched.
TEST(FadeOutPicture, TheScreenDarkensEveryTwoFrames) {
    struct FrameColours : pc::HostHooks {
        std::vector<uint32_t> row0, row1;
        void OnFrame(const pc::Frame& frame) override {
            row0.push_back(frame.At(0, 0));
            row1.push_back(frame.At(0, 1));
        }
    };
    FrameColours colours;
    pc::Machine machine(pc::MachineConfig{}, &colours);
    kit::graphics::SetModeY();
    kit::graphics::ClearScreen(0);
    kit::graphics::SetColor(7, 63, 0, 32);
    kit::graphics::SetColor(0, 10, 20, 30);
    kit::graphics::DrawHorizontalSpan(0, 0, 359, 7);
    kit::graphics::PaletteBlock palette{};
    kit::graphics::ReadPalette(palette);
    kit::graphics::WaitRetrace();
    kit::graphics::WaitRetrace();
    EXPECT_EQ(colours.row0.back(), Rgb(63, 0, 32));
    colours.row0.clear();
    colours.row1.clear();
    kit::graphics::FadeOut(palette, 1, 255);
    kit::graphics::WaitRetrace();
    kit::graphics::WaitRetrace();
    // Step s is written after retrace 2s and shows in the two frames that end at retraces
    // 2s + 1 and 2s + 2, the recorded frames 2s and 2s + 1.
    ASSERT_EQ(colours.row0.size(), 130u);
    EXPECT_EQ(colours.row0[0], Rgb(63, 0, 32));
    EXPECT_EQ(colours.row0[1], Rgb(63, 0, 32));
    for (int step = 1; step <= 64; ++step) {
        const auto red = static_cast<uint32_t>(std::max(0, 63 - step));
        const auto blue = static_cast<uint32_t>(std::max(0, 32 - step));
        EXPECT_EQ(colours.row0[static_cast<size_t>(2 * step)], Rgb(red, 0, blue)) << step;
        EXPECT_EQ(colours.row0[static_cast<size_t>(2 * step + 1)], Rgb(red, 0, blue)) << step;
    }
    EXPECT_EQ(colours.row0[2 * 32], Rgb(31, 0, 0));
    EXPECT_EQ(colours.row0.back(), 0u);
    for (const uint32_t c : colours.row1) EXPECT_EQ(c, Rgb(10, 20, 30));
}

TEST_F(PictureTest, MaxScanLineSetsTheHeightOfAPixelRow) {
    ASSERT_TRUE(kit::graphics::SetMode13());
    for (uint16_t row = 0; row < 200; ++row) {
        platform::FillB(0xa000, static_cast<uint16_t>(row * 320), static_cast<uint8_t>(row + 1),
                        320);
    }
    kit::graphics::PaletteBlock palette{};
    kit::graphics::ReadPalette(palette);
    auto colour = [&](int index) {
        return Rgb(palette[static_cast<size_t>(3 * index)],
                   palette[static_cast<size_t>(3 * index + 1)],
                   palette[static_cast<size_t>(3 * index + 2)]);
    };
    struct Case {
        uint8_t v;
        int lines_per_row;
    };
    for (const Case c : {Case{24, 25}, Case{1, 2}}) {
        kit::graphics::SetMaxScanLine(c.v);
        const pc::Frame& frame = Shown();
        ASSERT_EQ(frame.height, 400);
        for (int line = 0; line < 400; line += 5) {
            ASSERT_EQ(frame.At(10, line), colour(line / c.lines_per_row + 1))
                << int{c.v} << ":" << line;
        }
        platform::Out8(0x3d4, 0x09);
        EXPECT_EQ(platform::In8(0x3d5), c.v);  // bit 6, line compare bit 9, is clear
    }
}

TEST(DetectVga, TrueOnlyForVgaClassDisplayCodes) {
    struct Case {
        pc::DisplayAdapter adapter;
        uint8_t al;    // 1Ah when the service exists
        uint8_t code;  // the active display code the BIOS reports
        bool vga;
    };
    const Case cases[] = {
        {pc::DisplayAdapter::kVga, 0x1a, 0x08, true},    // VGA, colour analog display
        {pc::DisplayAdapter::kMcga, 0x1a, 0x0b, true},   // MCGA, monochrome analog display
        {pc::DisplayAdapter::kEga, 0x1a, 0x04, false},   // EGA
        {pc::DisplayAdapter::kNone, 0x1a, 0x00, false},  // no display
        {pc::DisplayAdapter::kInvalidDisplayCode, 0x1a, 0xff, false},  // no valid code
        {pc::DisplayAdapter::kNoDisplayService, 0x00, 0x00, false},    // no such service
    };
    for (const Case& c : cases) {
        pc::MachineConfig config;
        config.display = c.adapter;
        pc::Machine machine(config);
        const platform::DisplayCombination code = platform::BiosReadDisplayCombination();
        ASSERT_EQ(code.al, c.al);
        ASSERT_EQ(code.bl, c.code);
        EXPECT_EQ(kit::graphics::DetectVga(), c.vga) << "code " << int{c.code};
    }
}

}  // namespace

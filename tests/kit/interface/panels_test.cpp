// The colour scheme and the bevelled frames and panels: the rows and columns of a small frame
// and of SKIMMER's banner panel, written out from what each edge is, the scheme's colours in the
// DAC, and the rectangles too small to draw.
#include "kit/interface/panels.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>

#include "platform/pc/vga/vga.h"
#include "tests/kit/graphics/vga_trace.h"
#include "tests/kit/interface/screen_support.h"

namespace {

namespace ui = kit::interface;
using interface_test::ExpectPixels;
using interface_test::ModeYScreen;

constexpr uint8_t kFill = 77;
constexpr uint8_t kLight = 252;
constexpr uint8_t kDark = 254;

void ResetScheme() {
    for (int i = 0; i < 10; ++i)
        ui::KitColors[static_cast<size_t>(i)] = static_cast<uint8_t>(246 + i);
}

TEST(DrawFrame, SmallFrameRowByRow) {
    ModeYScreen screen(kFill);
    ResetScheme();
    const uint8_t c = 33;
    ui::DrawFrame(10, 20, 15, 26, c);
    // Rows 20 and 21 light from 10 to 15; rows 22 to 24 dark at 10, c from 11 to 14, light at
    // 15; rows 25 and 26 dark from 10 to 14, light at 15; nothing around.
    ExpectPixels(
        screen, 7, 17, 18, 29,
        [&](int x, int y) -> uint8_t {
            if (x < 10 || x > 15 || y < 20 || y > 26) return kFill;
            if (y <= 21 || x == 15) return kLight;
            if (y >= 25 || x == 10) return kDark;
            return c;
        },
        "DrawFrame(10, 20, 15, 26)");
}

TEST(DrawFrame, FourRowsHaveNoFace) {
    ModeYScreen screen(kFill);
    ResetScheme();
    ui::DrawFrame(50, 60, 58, 63, 1);
    ExpectPixels(
        screen, 48, 58, 60, 65,
        [&](int x, int y) -> uint8_t {
            if (x < 50 || x > 58 || y < 60 || y > 63) return kFill;
            if (y <= 61 || x == 58) return kLight;
            return kDark;
        },
        "two light rows over two dark rows");
}

// SKIMMER's banner: the outer bevel, the face band, the sunken inner bevel and the inner field.
TEST(DrawPanel, SkimmersBannerPanel) {
    ModeYScreen screen(kFill);
    ResetScheme();
    ui::DrawPanel(95, 129, 264, 367, 245);
    ExpectPixels(
        screen, 90, 124, 269, 372,
        [&](int x, int y) -> uint8_t {
            if (x < 95 || x > 264 || y < 129 || y > 367) return kFill;
            // Outer: light rows 129 and 130 and column 264; dark rows 366 and 367 (to 263) and
            // column 95 from row 131.
            if (y <= 130 || x == 264) return kLight;
            if (y >= 366 || x == 95) return kDark;
            // Inner: light column 97 from 133 to 363 (it takes the top-left corner); dark rows
            // 133 and 134 and light rows 362 and 363 from 97 to 262; dark column 262 from 135
            // to 361.
            if (x == 97 && y >= 133 && y <= 363) return kLight;
            if ((y == 133 || y == 134) && x >= 97 && x <= 262) return kDark;
            if ((y == 362 || y == 363) && x >= 97 && x <= 262) return kLight;
            if (x == 262 && y >= 135 && y <= 361) return kDark;
            return 245;
        },
        "DrawPanel(95, 129, 264, 367, 245)");
}

TEST(SetKitColors, LoadsTheSchemeIntoTheEntriesKitColorsNames) {
    ModeYScreen screen(kFill);
    ResetScheme();
    ui::SetKitColors();
    const std::array<std::array<uint8_t, 3>, 10> scheme = {{{63, 54, 45},
                                                            {44, 40, 33},
                                                            {38, 34, 27},
                                                            {32, 28, 21},
                                                            {26, 22, 15},
                                                            {20, 16, 9},
                                                            {45, 45, 45},
                                                            {32, 32, 32},
                                                            {18, 18, 18},
                                                            {63, 63, 63}}};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(screen.machine.Vga().Dac().Entry(246 + i), scheme[static_cast<size_t>(i)]) << i;
    }

    // With slot 6 moved to entry 7, the light edges are drawn in 7 and entry 7 gets the light
    // grey.
    ui::KitColors[6] = 7;
    ui::SetKitColors();
    EXPECT_EQ(screen.machine.Vga().Dac().Entry(7), (std::array<uint8_t, 3>{45, 45, 45}));
    ui::DrawFrame(10, 20, 15, 26, 33);
    EXPECT_EQ(screen.At(12, 20), 7);
    EXPECT_EQ(screen.At(15, 24), 7);
    EXPECT_EQ(screen.At(10, 24), kDark);
    ResetScheme();
}

struct TooSmall {
    const char* name;
    bool panel;
    int16_t x1, y1, x2, y2;
};

void PrintTo(const TooSmall& c, std::ostream* out) { *out << c.name; }

class TooSmallTest : public testing::TestWithParam<TooSmall> {};

// A rectangle below the minimum size is rejected: not one store reaches video memory.
TEST_P(TooSmallTest, DrawsNothing) {
    const TooSmall& c = GetParam();
    ModeYScreen screen(kFill);
    ResetScheme();
    screen.machine.EnableTrace(true, true);
    if (c.panel) {
        ui::DrawPanel(c.x1, c.y1, c.x2, c.y2, 5);
    } else {
        ui::DrawFrame(c.x1, c.y1, c.x2, c.y2, 5);
    }
    for (const pc::BusEvent& e : screen.machine.Trace()) EXPECT_FALSE(kit_test::IsWindowStore(e));
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, TooSmallTest,
    testing::Values(TooSmall{"FrameOneColumn", false, 10, 10, 10, 30},
                    TooSmall{"FrameTwoRows", false, 10, 10, 30, 11},
                    TooSmall{"FrameReversed", false, 30, 30, 10, 10},
                    TooSmall{"FrameAcrossThe16BitLimit", false, 32767, 0, -32768, 10},
                    TooSmall{"PanelFourColumns", true, 10, 10, 13, 40},
                    TooSmall{"PanelTwelveRows", true, 10, 10, 40, 21},
                    TooSmall{"PanelAcrossThe16BitLimit", true, 0, 32767, 10, -32768}),
    [](const testing::TestParamInfo<TooSmall>& param) { return param.param.name; });

TEST(DrawPanel, TheSmallestPanelAndFrameStillDraw) {
    ModeYScreen screen(kFill);
    ResetScheme();
    ui::DrawFrame(10, 10, 11, 12, 5);  // x2 = x1 + 1, y2 = y1 + 2
    EXPECT_EQ(screen.At(10, 10), kLight);
    EXPECT_EQ(screen.At(11, 12), kLight);
    EXPECT_EQ(screen.At(10, 12), kDark);
    // x2 = x1 + 4, y2 = y1 + 12: both inner columns fall on x = 102, the dark right one (rows
    // 106 only) drawn last.
    ui::DrawPanel(100, 100, 104, 112, 5);
    EXPECT_EQ(screen.At(102, 104), kLight);
    EXPECT_EQ(screen.At(102, 106), kDark);
    EXPECT_EQ(screen.At(102, 108), kLight);
    EXPECT_EQ(screen.At(101, 106), 5);
    EXPECT_EQ(screen.At(103, 106), 5);
    EXPECT_EQ(screen.At(100, 112), kDark);
    EXPECT_EQ(screen.At(104, 112), kLight);
}

}  // namespace

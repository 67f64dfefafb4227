// Text rendering: the cells, spacing and transparency of DrawText, the glyph width and height,
// the two layers of DrawShadowText, and the interface layer's start-up values.
#include "kit/interface/text.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/interface/panels.h"
#include "kit/interface/system_keys.h"
#include "tests/kit/graphics/vga_trace.h"
#include "tests/kit/interface/screen_support.h"

namespace {

namespace ui = kit::interface;
using interface_test::ExpectPixels;
using interface_test::ModeYScreen;
using interface_test::TestFont;

constexpr uint8_t kFill = 77;
constexpr uint8_t kForeground = 201;
constexpr uint8_t kBackground = 202;

void Style(uint8_t width, uint8_t height, uint8_t spacing, uint8_t transparent) {
    ui::GlyphWidth = width;
    ui::GlyphHeight = height;
    ui::SetTextStyle(kForeground, kBackground, spacing, transparent);
}

// What an opaque string at (x, y) leaves at (px, py) of its rectangle, from the cell layout:
// cells of width + spacing pixels, glyph bit 7 - column in the first `width` columns, the
// spacing columns in the background.
uint8_t OpaqueCell(const TestFont& font, const std::string& text, int x, int y, int width,
                   int spacing, int px, int py) {
    const int cell = (px - x) / (width + spacing);
    const int column = (px - x) % (width + spacing);
    if (column >= width) return kBackground;
    return font.Bit(static_cast<uint8_t>(text[static_cast<size_t>(cell)]), py - y, column)
               ? kForeground
               : kBackground;
}

TEST(DrawText, OpaqueCellsWithSpacingCoverTheirRectangleColumnByColumn) {
    ModeYScreen screen(kFill);
    TestFont font;
    Style(8, 14, 2, 0);
    screen.machine.EnableTrace(true, true);
    ui::DrawText(font.block, 10, 50, "AB");

    // A fills columns 10 to 17, B 20 to 27; 18, 19, 28 and 29 are background; rows 50 to 63.
    ExpectPixels(
        screen, 6, 46, 34, 67,
        [&](int x, int y) {
            if (x < 10 || x > 29 || y < 50 || y > 63) return kFill;
            return OpaqueCell(font, "AB", 10, 50, 8, 2, x, y);
        },
        "AB at (10, 50), width 8, spacing 2");
    for (const int x : {18, 19, 28, 29}) {
        for (int y = 50; y <= 63; ++y) EXPECT_EQ(screen.At(x, y), kBackground) << x << "," << y;
    }

    // One PutPixel per pixel: 2 x 10 x 14 stores, each glyph and spacing column top to bottom,
    // the columns left to right.
    const kit_test::MapMaskDecoder decoded(screen.machine.Trace());
    ASSERT_EQ(decoded.stores.size(), 280u);
    size_t i = 0;
    for (int x = 10; x <= 29; ++x) {
        for (int y = 50; y <= 63; ++y, ++i) {
            const kit_test::Store& store = decoded.stores[i];
            EXPECT_EQ(store.map_mask, 1 << (x & 3)) << i;
            EXPECT_EQ(store.offset, 90 * y + x / 4) << i;
        }
    }
}

TEST(DrawText, WidthFourDrawsBitsSevenToFourOnly) {
    ModeYScreen screen(kFill);
    TestFont font;
    // Glyphs whose low nibble is all set: any of bits 3 to 0 drawn would show as foreground.
    for (const uint8_t code : {'x', 'y', 'z'}) {
        for (int r = 0; r < 14; ++r) {
            font.bytes[static_cast<size_t>(14 * code + r)] =
                static_cast<uint8_t>((font.Row(code, r) & 0xf0) | 0x0f);
        }
    }
    font.Store();
    Style(4, 14, 0, 0);
    ui::DrawText(font.block, 100, 200, "xyz");
    ExpectPixels(
        screen, 96, 196, 116, 217,
        [&](int x, int y) {
            if (x < 100 || x > 111 || y < 200 || y > 213) return kFill;
            return OpaqueCell(font, "xyz", 100, 200, 4, 0, x, y);
        },
        "three characters at width 4 cover x to x + 11");
}

TEST(DrawText, HeightTenSkipsRowsTenToThirteenAndKeepsTheStrideOf14) {
    ModeYScreen screen(kFill);
    TestFont font;
    Style(8, 10, 0, 0);
    ui::DrawText(font.block, 40, 300, "Qq");
    ExpectPixels(
        screen, 36, 296, 60, 316,
        [&](int x, int y) {
            if (x < 40 || x > 55 || y < 300 || y > 309) return kFill;
            return OpaqueCell(font, "Qq", 40, 300, 8, 0, x, y);
        },
        "height 10");
}

TEST(DrawText, TransparentTextPaintsOnlySetBitsAndLeavesTheGaps) {
    ModeYScreen screen(kFill);
    TestFont font;
    Style(8, 14, 5, 1);
    ui::DrawText(font.block, 20, 400, "Hi!");
    ExpectPixels(
        screen, 16, 396, 62, 417,
        [&](int x, int y) {
            if (x < 20 || x >= 20 + 3 * 13 || y < 400 || y > 413) return kFill;
            const uint8_t opaque = OpaqueCell(font, "Hi!", 20, 400, 8, 5, x, y);
            return opaque == kForeground ? kForeground : kFill;
        },
        "transparent, spacing 5");
}

TEST(DrawText, EmptyStringWritesNothing) {
    ModeYScreen screen(kFill);
    TestFont font;
    Style(8, 14, 3, 0);
    screen.machine.EnableTrace(true, true);
    ui::DrawText(font.block, 10, 10, "");
    for (const pc::BusEvent& e : screen.machine.Trace()) {
        EXPECT_FALSE(kit_test::IsWindowStore(e));
        EXPECT_FALSE(kit_test::IsVgaPort(e));
    }
}

TEST(DrawText, ThePenWrapsIn16BitArithmetic) {
    ModeYScreen screen(kFill);
    TestFont font;
    Style(8, 14, 0, 0);
    // The second cell starts at 32767 + 8, which is -32761 in 16 bits: pixel offset
    // (90 y + (x mod 65536) div 4) mod 65536, the same place as x = 32775.
    ui::DrawText(font.block, 32767, 5, "MN");
    for (int c = 0; c < 8; ++c) {
        for (int r = 0; r < 14; ++r) {
            const int x = static_cast<int16_t>(32767 + 8 + c);
            const uint8_t want = font.Bit('N', r, c) ? kForeground : kBackground;
            EXPECT_EQ(screen.At(x, 5 + r), want) << c << "," << r;
        }
    }
}

TEST(DrawShadowText, ShadowTwoRowsDownThenTextOneColumnRightBothTransparent) {
    ModeYScreen screen(kFill);
    TestFont font;
    ui::ShadowColor = 0;
    ui::GlyphWidth = 4;
    ui::GlyphHeight = 14;
    ui::SetTextStyle(kForeground, kBackground, 1, 0);
    const std::string caption = "SK v1";
    ui::DrawShadowText(font.block, 124, 139, caption);

    // Set pixels of the text layer at (125, 139) over those of the shadow at (124, 141).
    auto set = [&](int x0, int y0, int x, int y) {
        if (x < x0 || y < y0 || y > y0 + 13) return false;
        const int cell = (x - x0) / 5;
        const int column = (x - x0) % 5;
        if (cell >= static_cast<int>(caption.size()) || column >= 4) return false;
        return font.Bit(static_cast<uint8_t>(caption[static_cast<size_t>(cell)]), y - y0, column);
    };
    ExpectPixels(
        screen, 118, 134, 160, 160,
        [&](int x, int y) {
            if (set(125, 139, x, y)) return kForeground;
            if (set(124, 141, x, y)) return uint8_t{0};
            return kFill;
        },
        "shadow text");
    EXPECT_EQ(ui::TextForeground, kForeground);
    EXPECT_EQ(ui::TextBackground, 0);
    EXPECT_EQ(ui::TextSpacing, 1);
    EXPECT_EQ(ui::TextTransparent, 1);
}

TEST(InitInterfaceLayer, SetsTheStartValuesAndTouchesNoHardware) {
    ModeYScreen screen(kFill);
    ui::KitColors.fill(3);
    ui::ShadowColor = 9;
    ui::GlyphWidth = 2;
    ui::GlyphHeight = 3;
    ui::SetTextStyle(1, 2, 3, 0);
    ui::CtrlAltDelHookInstalled = 1;
    screen.machine.EnableTrace(true, true);
    ui::InitInterfaceLayer();
    EXPECT_TRUE(screen.machine.Trace().empty()) << "no colour reaches the DAC";
    for (int i = 0; i < 10; ++i) EXPECT_EQ(ui::KitColors[static_cast<size_t>(i)], 246 + i) << i;
    EXPECT_EQ(ui::CtrlAltDelHookInstalled, 0);
    EXPECT_EQ(ui::ShadowColor, 0);
    EXPECT_EQ(ui::GlyphWidth, 8);
    EXPECT_EQ(ui::GlyphHeight, 14);
    EXPECT_EQ(ui::TextForeground, 255);
    EXPECT_EQ(ui::TextBackground, 0);
    EXPECT_EQ(ui::TextSpacing, 0);
    EXPECT_EQ(ui::TextTransparent, 1);
}

}  // namespace

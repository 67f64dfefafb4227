// Text rendering and the interface layer's start-up.
#include "kit/interface/text.h"

#include <array>
#include <string>

#include "kit/graphics/mode_y.h"
#include "kit/interface/console.h"
#include "kit/interface/panels.h"
#include "kit/interface/system_keys.h"

namespace kit::interface {

uint8_t TextForeground = 255;
uint8_t TextBackground = 0;
uint8_t TextSpacing = 0;
uint8_t TextTransparent = 1;
uint8_t GlyphWidth = 8;
uint8_t GlyphHeight = 14;
uint8_t ShadowColor = 0;

namespace {

namespace gfx = kit::graphics;

uint8_t GlyphRow(const platform::FarPtr& font, uint8_t code, int row) {
    return platform::PeekB(font.segment,
                           static_cast<uint16_t>(font.offset + kGlyphBytes * code + row));
}

}  // namespace

void SetTextStyle(uint8_t foreground, uint8_t background, uint8_t spacing, uint8_t transparent) {
    TextForeground = foreground;
    TextBackground = background;
    TextSpacing = spacing;
    TextTransparent = transparent;
}

void DrawText(platform::FarPtr& font, int16_t x, int16_t y, std::string_view text) {
    // The string is taken as a length-prefixed string is: a local copy of at most 255 codes.
    const std::string copy(text.substr(0, kMaxTextLength));
    const bool opaque = TextTransparent == 0;
    auto pen = static_cast<uint16_t>(x);
    std::array<uint8_t, kGlyphBytes> rows{};
    for (const char character : copy) {
        const auto code = static_cast<uint8_t>(character);
        for (int r = 0; r < GlyphHeight; ++r)
            rows[static_cast<size_t>(r)] = GlyphRow(font, code, r);
        for (int c = 0; c < GlyphWidth; ++c) {
            const auto bit = static_cast<uint8_t>(0x80 >> c);
            const auto px = static_cast<int16_t>(pen + c);
            for (int r = 0; r < GlyphHeight; ++r) {
                const auto py = static_cast<int16_t>(y + r);
                if (rows[static_cast<size_t>(r)] & bit) {
                    gfx::PutPixel(px, py, TextForeground);
                } else if (opaque) {
                    gfx::PutPixel(px, py, TextBackground);
                }
            }
        }
        if (opaque) {
            for (int c = GlyphWidth; c < GlyphWidth + TextSpacing; ++c) {
                for (int r = 0; r < GlyphHeight; ++r) {
                    gfx::PutPixel(static_cast<int16_t>(pen + c), static_cast<int16_t>(y + r),
                                  TextBackground);
                }
            }
        }
        pen = static_cast<uint16_t>(pen + GlyphWidth + TextSpacing);
    }
}

void DrawShadowText(platform::FarPtr& font, int16_t x, int16_t y, std::string_view text) {
    const uint8_t foreground = TextForeground;
    SetTextStyle(ShadowColor, ShadowColor, TextSpacing, 1);
    DrawText(font, x, static_cast<int16_t>(y + 2), text);
    SetTextStyle(foreground, ShadowColor, TextSpacing, 1);
    DrawText(font, static_cast<int16_t>(x + 1), y, text);
}

void InitInterfaceLayer() {
    CtrlAltDelHookInstalled = 0;
    ShadowColor = 0;
    for (int i = 0; i < kKitColorSlots; ++i) {
        KitColors[static_cast<size_t>(i)] = static_cast<uint8_t>(246 + i);
    }
    GlyphWidth = 8;
    GlyphHeight = 14;
    SetTextStyle(KitColors[kTextSlot], ShadowColor, 0, 1);
}

}  // namespace kit::interface

/*
 * Hands out one glyph table built at compile time, by reference, never copied.
 */
#include "platform/pc/vga/vga_font.h"

namespace pc {

const std::array<uint8_t, 256 * kVgaFontHeight>& VgaFont() {
    static constexpr std::array<uint8_t, 256 * kVgaFontHeight> kFont = {
#include "data/vgafont/vgafont.inc"
    };
    return kFont;
}

}  // namespace pc

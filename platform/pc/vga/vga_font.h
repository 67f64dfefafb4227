// The video BIOS's text font: 256 CP437 glyphs of 8 x 16 pixels, one byte per pixel row, bit 7
// the leftmost pixel. The mode set of mode 03h loads it into plane 2, 32 bytes per character.
// The glyphs are derived from a freely licensed console font (data/vgafont/LICENSE).
#pragma once

#include <array>
#include <cstdint>

namespace pc {

constexpr int kVgaFontHeight = 16;
const std::array<uint8_t, 256 * kVgaFontHeight>& VgaFont();

}  // namespace pc

// Text on the mode-Y screen from an F14 font block, one PutPixel per pixel, in the interface
// layer's current style; the shadowed captions of the kit; and the interface layer's start-up
// routine, which gives the style, the glyph size, the shadow colour, the colour scheme and the
// Ctrl-Alt-Del hook state their starting values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace kit::interface {

// The style. Programs may assign these directly between calls.
extern uint8_t TextForeground;   // colour of set glyph pixels
extern uint8_t TextBackground;   // clear pixels and spacing columns, when opaque
extern uint8_t TextSpacing;      // blank columns after each glyph
extern uint8_t TextTransparent;  // 0 = opaque, anything else = only set pixels are painted
extern uint8_t GlyphWidth;       // 1 to 8 columns, from bit 7 (leftmost) down
extern uint8_t GlyphHeight;      // 1 to 14 rows, from row 0 (top) down
extern uint8_t ShadowColor;      // the lower layer of DrawShadowText

// The longest string drawn: a length-prefixed string holds at most 255 characters.
constexpr size_t kMaxTextLength = 255;

void SetTextStyle(uint8_t foreground, uint8_t background, uint8_t spacing, uint8_t transparent);
// Draws text (code page 437, each code selecting its glyph) with the first cell's top-left
// pixel at (x, y): glyph by glyph, column by column, each column top to bottom. The pen moves
// GlyphWidth + TextSpacing pixels a character, in 16-bit arithmetic. Characters beyond the
// 255th are not drawn. Nothing is clipped.
void DrawText(platform::FarPtr& font, int16_t x, int16_t y, std::string_view text);
// The text transparent in ShadowColor at (x, y + 2), then transparent in the foreground at
// (x + 1, y). Afterwards the background is ShadowColor and the style transparent.
void DrawShadowText(platform::FarPtr& font, int16_t x, int16_t y, std::string_view text);
// Runs once before a program's main body, after the sound kernel's start-up. It loads no
// colours into the DAC (SetKitColors does, in mode Y).
void InitInterfaceLayer();

}  // namespace kit::interface

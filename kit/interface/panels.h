// The kit's colour scheme and its bevelled rectangles: ten palette entries (KitColors, 246 to
// 255 at start) loaded with a warm highlight, a warm ramp, three greys and white; raised frames
// and panels lit from the upper right, drawn with spans and vertical lines on the mode-Y screen.
#pragma once

#include <array>
#include <cstdint>

namespace kit::interface {

constexpr int kKitColorSlots = 10;
constexpr int kLightSlot = 6;  // lit bevel edges
constexpr int kDarkSlot = 8;   // shaded bevel edges
constexpr int kTextSlot = 9;   // the text renderer's default foreground

// The palette entry of each slot of the scheme; a program may change them before it calls
// SetKitColors and draws.
extern std::array<uint8_t, kKitColorSlots> KitColors;

// The colour of each slot as red, green, blue (0 to 63).
extern const std::array<std::array<uint8_t, 3>, kKitColorSlots> KitColorValues;

// Loads slot i's colour into DAC entry KitColors[i], for i = 0 to 9 in order.
void SetKitColors();

// A raised frame from (x1, y1) to (x2, y2), corners included, with its face in `face`: two
// light rows on top, two dark rows at the bottom (ending one pixel before the right edge), a
// dark left column below the top edge and a light right column. It needs x2 >= x1 + 1 and
// y2 >= y1 + 2; a smaller rectangle is rejected and nothing is drawn.
void DrawFrame(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t face);
// DrawFrame and, inside it, a sunken bevel (light and dark exchanged) around the inner field.
// It needs x2 >= x1 + 4 and y2 >= y1 + 12; a smaller rectangle is rejected, frame included.
void DrawPanel(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t face);

}  // namespace kit::interface

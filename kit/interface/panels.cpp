// The colour scheme and the bevelled frames and panels.
//
// Rectangles below the minimum sizes are rejected rather than clipped or drawn in part: every
// span and line of a frame needs its ends in order, and the spans and lines of the graphics
// kernel draw a pair given the wrong way round with its ends exchanged, so a smaller rectangle
// would paint rows and columns outside itself. A rejected call draws nothing, so a frame or a
// panel never writes a pixel outside the rectangle the caller gave.
#include "kit/interface/panels.h"

#include <cstddef>

#include "kit/graphics/lines.h"
#include "kit/graphics/palette.h"

namespace kit::interface {

std::array<uint8_t, kKitColorSlots> KitColors = {246, 247, 248, 249, 250, 251, 252, 253, 254, 255};

const std::array<std::array<uint8_t, 3>, kKitColorSlots> KitColorValues = {{
    {63, 54, 45},  // warm highlight
    {44, 40, 33},  // warm ramp: each step 6 darker in every component
    {38, 34, 27},
    {32, 28, 21},
    {26, 22, 15},
    {20, 16, 9},
    {45, 45, 45},  // light grey: lit edges
    {32, 32, 32},  // middle grey
    {18, 18, 18},  // dark grey: shaded edges
    {63, 63, 63},  // white: text
}};

namespace {

namespace gfx = kit::graphics;

int16_t At(int value) { return static_cast<int16_t>(value); }

// The minimum sizes, compared in int so that no coordinate near the 16-bit limits wraps.
bool FrameFits(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    return int{x2} >= int{x1} + 1 && int{y2} >= int{y1} + 2;
}
bool PanelFits(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    return int{x2} >= int{x1} + 4 && int{y2} >= int{y1} + 12;
}

void DrawFittingFrame(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t face) {
    const uint8_t light = KitColors[kLightSlot];
    const uint8_t dark = KitColors[kDarkSlot];
    for (int y = y1 + 2; y <= y2 - 2; ++y) gfx::DrawHorizontalSpan(x1, At(y), x2, face);
    gfx::DrawHorizontalSpan(x1, y1, x2, light);
    gfx::DrawHorizontalSpan(x1, At(y1 + 1), x2, light);
    gfx::DrawHorizontalSpan(x1, y2, At(x2 - 1), dark);
    gfx::DrawHorizontalSpan(x1, At(y2 - 1), At(x2 - 1), dark);
    gfx::DrawVerticalLine(x1, At(y1 + 2), y2, dark);
    gfx::DrawVerticalLine(x2, y1, y2, light);
}

}  // namespace

void SetKitColors() {
    for (int i = 0; i < kKitColorSlots; ++i) {
        const auto& rgb = KitColorValues[static_cast<size_t>(i)];
        gfx::SetColor(KitColors[static_cast<size_t>(i)], rgb[0], rgb[1], rgb[2]);
    }
}

void DrawFrame(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t face) {
    if (FrameFits(x1, y1, x2, y2)) DrawFittingFrame(x1, y1, x2, y2, face);
}

void DrawPanel(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t face) {
    if (!PanelFits(x1, y1, x2, y2)) return;
    DrawFittingFrame(x1, y1, x2, y2, face);
    const uint8_t light = KitColors[kLightSlot];
    const uint8_t dark = KitColors[kDarkSlot];
    const int16_t inner_x1 = At(x1 + 2);
    const int16_t inner_x2 = At(x2 - 2);
    gfx::DrawHorizontalSpan(inner_x1, At(y1 + 4), inner_x2, dark);
    gfx::DrawHorizontalSpan(inner_x1, At(y1 + 5), inner_x2, dark);
    gfx::DrawHorizontalSpan(inner_x1, At(y2 - 4), inner_x2, light);
    gfx::DrawHorizontalSpan(inner_x1, At(y2 - 5), inner_x2, light);
    gfx::DrawVerticalLine(inner_x1, At(y1 + 4), At(y2 - 4), light);
    gfx::DrawVerticalLine(inner_x2, At(y1 + 6), At(y2 - 6), dark);
}

}  // namespace kit::interface

// Spans and lines on the mode-Y screen, and waiting for several retraces.
#pragma once

#include <cstdint>

namespace kit::graphics {

void DrawHorizontalSpan(int16_t x1, int16_t y, int16_t x2, uint8_t colour);
void DrawVerticalLine(int16_t x, int16_t y1, int16_t y2, uint8_t colour);
void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
void WaitRetraces(uint16_t n);

}  // namespace kit::graphics

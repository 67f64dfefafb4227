// The mode-Y screen: 360 x 480 visible pixels in 256 colours, four unchained planes, 90 bytes a
// row, a logical screen of 728 rows that wraps inside the 64 KB window at A000h. Pixel (x, y)
// lies in plane x mod 4 at byte offset (90 x y + x div 4) mod 65536. No operation clips.
#pragma once

#include <cstdint>

#include "kit/hardware.h"

namespace kit::graphics {

constexpr int kRowBytes = 90;

// The byte offset of pixel (x, y): 16-bit unsigned arithmetic, so rows wrap around the window
// and row -1 begins at 65446.
constexpr uint16_t PixelOffset(int16_t x, int16_t y) {
    return static_cast<uint16_t>(static_cast<uint16_t>(y) * kRowBytes +
                                 (static_cast<uint16_t>(x) >> 2));
}

bool DetectVga();
void SetModeY();
void SetTextMode();
void WaitRetrace();
void ClearScreen(uint8_t colour);
void SetScrollPosition(int16_t x, int16_t y);
void PutPixel(int16_t x, int16_t y, uint8_t colour);
void XorPixel(int16_t x, int16_t y, uint8_t colour);

}  // namespace kit::graphics

// Spans and lines on the mode-Y screen. The operations store straight into video memory, one
// store per byte they touch, and set the Map Mask before their own writes.
#include "kit/graphics/lines.h"

#include <cstdlib>
#include <utility>

#include "kit/graphics/mode_y.h"
#include "kit/graphics/vga_ports.h"
#include "platform/platform.h"

namespace kit::graphics {

namespace {

// Planes x mod 4 to 3, and planes 0 to x mod 4.
constexpr uint8_t kLeftEdgeMask[4] = {0x0f, 0x0e, 0x0c, 0x08};
constexpr uint8_t kRightEdgeMask[4] = {0x01, 0x03, 0x07, 0x0f};

uint16_t Column(int16_t x) { return static_cast<uint16_t>(static_cast<uint16_t>(x) >> 2); }
uint8_t PixelMask(int16_t x) { return static_cast<uint8_t>(1 << (x & 3)); }

// The rotating plane mask holds the plane's bit twice (11h, 22h, 44h, 88h). Rotating it left
// gives the next plane; the bit that leaves bit 7 says the next pixel is in the next byte.
bool RotateLeft(uint8_t& mask) {
    const bool carry = (mask & 0x80) != 0;
    mask = static_cast<uint8_t>(mask << 1 | (carry ? 1 : 0));
    return carry;
}

void VerticalRun(int16_t x, int16_t top, int count, uint8_t colour) {
    SetMapMask(PixelMask(x));
    uint16_t offset = PixelOffset(x, top);
    for (int i = 0; i < count; ++i) {
        platform::PokeB(kVideoSegment, offset, colour);
        offset = static_cast<uint16_t>(offset + kRowBytes);
    }
}

struct LineSteps {
    int count;  // pixels to draw: major + 1
    int error;  // 2 minor - major
    int keep;   // added while the error is negative
    int step;   // added, with a minor step, when it is not
};

LineSteps MakeSteps(int major, int minor) {
    return LineSteps{major + 1, 2 * minor - major, 2 * minor, 2 * minor - 2 * major};
}

// Left to right; every store covers the run of pixels of one row that share a byte.
void XMajorLine(uint16_t offset, uint8_t rotating, int row_step, LineSteps s, uint8_t colour) {
    uint8_t accumulated = 0;
    for (int i = 0; i < s.count; ++i) {
        accumulated = static_cast<uint8_t>(accumulated | (rotating & 0x0f));
        const bool next_byte = RotateLeft(rotating);
        if (next_byte) {
            SetMapMask(accumulated);
            platform::PokeB(kVideoSegment, offset, colour);
            offset = static_cast<uint16_t>(offset + 1);
            if (s.error >= 0) {
                s.error += s.step;
                offset = static_cast<uint16_t>(offset + row_step);
            } else {
                s.error += s.keep;
            }
            accumulated = 0;
        } else if (s.error >= 0) {
            s.error += s.step;
            SetMapMask(accumulated);
            platform::PokeB(kVideoSegment, offset, colour);
            offset = static_cast<uint16_t>(offset + row_step);
            accumulated = 0;
        } else {
            s.error += s.keep;
        }
    }
    if (accumulated != 0) {
        SetMapMask(accumulated);
        platform::PokeB(kVideoSegment, offset, colour);
    }
}

// One store per pixel, row by row; the Map Mask takes the rotating mask unchanged (the register
// ignores bits 4 to 7).
void YMajorLine(uint16_t offset, uint8_t rotating, int row_step, LineSteps s, uint8_t colour) {
    for (int i = 0; i < s.count; ++i) {
        SetMapMask(rotating);
        platform::PokeB(kVideoSegment, offset, colour);
        offset = static_cast<uint16_t>(offset + row_step);
        if (s.error >= 0) {
            s.error += s.step;
            if (RotateLeft(rotating)) offset = static_cast<uint16_t>(offset + 1);
        } else {
            s.error += s.keep;
        }
    }
}

}  // namespace

void DrawHorizontalSpan(int16_t x1, int16_t y, int16_t x2, uint8_t colour) {
    // Every caller passes x1 <= x2; ends in the other order are taken as the same span.
    if (static_cast<uint16_t>(x1) > static_cast<uint16_t>(x2)) std::swap(x1, x2);
    uint16_t offset = PixelOffset(x1, y);
    const int n = Column(x2) - Column(x1);
    uint8_t left = kLeftEdgeMask[x1 & 3];
    const uint8_t right = kRightEdgeMask[x2 & 3];
    if (n == 0) left &= right;
    SetMapMask(left);
    platform::PokeB(kVideoSegment, offset, colour);
    offset = static_cast<uint16_t>(offset + 1);
    if (n == 0) return;
    if (n >= 2) {
        platform::Out8(kSequencerData, 0x0f);
        platform::FillB(kVideoSegment, offset, colour, static_cast<uint32_t>(n - 1));
        offset = static_cast<uint16_t>(offset + n - 1);
    }
    platform::Out8(kSequencerData, right);
    platform::PokeB(kVideoSegment, offset, colour);
}

void DrawVerticalLine(int16_t x, int16_t y1, int16_t y2, uint8_t colour) {
    // Every caller passes y1 <= y2; ends in the other order are taken as the same line.
    if (y1 > y2) std::swap(y1, y2);
    VerticalRun(x, y1, y2 - y1 + 1, colour);
}

void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    int dx = x2 - x1;
    if (dx == 0) {
        VerticalRun(x1, y1 < y2 ? y1 : y2, std::abs(y2 - y1) + 1, colour);
        return;
    }
    // From here on the line runs left to right, so A to B and B to A give the same pixels.
    if (dx < 0) {
        std::swap(x1, x2);
        std::swap(y1, y2);
        dx = -dx;
    }
    int dy = y2 - y1;
    if (dy == 0) {
        DrawHorizontalSpan(x1, y1, x2, colour);
        return;
    }
    int row_step = kRowBytes;
    if (dy < 0) {
        dy = -dy;
        row_step = -kRowBytes;
    }
    const uint16_t offset = PixelOffset(x1, y1);
    const auto rotating = static_cast<uint8_t>(0x11 << (x1 & 3));
    if (dy <= dx) {
        XMajorLine(offset, rotating, row_step, MakeSteps(dx, dy), colour);
    } else {
        YMajorLine(offset, rotating, row_step, MakeSteps(dy, dx), colour);
    }
}

void WaitRetraces(uint16_t n) {
    for (uint16_t i = 0; i < n; ++i) WaitRetrace();
}

}  // namespace kit::graphics

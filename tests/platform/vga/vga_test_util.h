// Helpers of the VGA tests: the register programs and waits that programs perform, written
// here against the ports, and the colours the DAC must show.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/pc/frame.h"
#include "platform/pc/machine.h"
#include "platform/pc/vga/vga.h"
#include "platform/platform.h"

namespace vga_test {

inline void WaitRetrace() {
    platform::WaitIn8(0x3da, 0x08, platform::WaitUntil::kEqual, 0);
    platform::WaitIn8(0x3da, 0x08, platform::WaitUntil::kDiffer, 0);
}

// The 360 x 480 register program: BIOS mode 13h, then unchained planes, the 28 MHz clock and
// the CRTC table of the mode-Y screen.
inline void SetModeYProgram() {
    platform::BiosSetVideoMode(0x13);
    platform::Out16(0x3c4, 0x0604);
    platform::Out16(0x3c4, 0x0f02);
    platform::Out8(0x3c2, 0xe7);
    platform::Out8(0x3d4, 0x11);
    platform::Out8(0x3d5, platform::In8(0x3d5) & 0x7f);
    static constexpr uint16_t kCrtc[] = {0x6b00, 0x5901, 0x5a02, 0x8e03, 0x5e04, 0x8a05,
                                         0x0d06, 0x3e07, 0x4009, 0xea10, 0xdf12, 0x2d13,
                                         0x0014, 0xe715, 0x0616, 0xe317, 0xac11};
    for (const uint16_t w : kCrtc) platform::Out16(0x3d4, w);
}

inline void SetCrtc(uint8_t index, uint8_t value) {
    platform::Out8(0x3d4, index);
    platform::Out8(0x3d5, value);
}

inline uint8_t GetCrtc(uint8_t index) {
    platform::Out8(0x3d4, index);
    return platform::In8(0x3d5);
}

inline void SetStartAddress(uint16_t address) {
    platform::Out16(0x3d4, static_cast<uint16_t>((address & 0xff) << 8 | 0x0d));
    platform::Out16(0x3d4, static_cast<uint16_t>((address & 0xff00) | 0x0c));
}

inline void SetPanning(uint8_t value) {
    platform::In8(0x3da);
    platform::Out8(0x3c0, 0x33);
    platform::Out8(0x3c0, value);
}

// A palette of 256 different colours: entry i = (i mod 64, i / 4, 63 - i mod 64).
inline void LoadDistinctPalette() {
    platform::Out8(0x3c8, 0);
    for (int i = 0; i < 256; ++i) {
        platform::Out8(0x3c9, static_cast<uint8_t>(i & 63));
        platform::Out8(0x3c9, static_cast<uint8_t>(i >> 2));
        platform::Out8(0x3c9, static_cast<uint8_t>(63 - (i & 63)));
    }
}

constexpr uint32_t Shown(int six_bit) { return static_cast<uint32_t>((six_bit * 255 + 31) / 63); }
constexpr uint32_t Rgb(int r, int g, int b) { return Shown(r) << 16 | Shown(g) << 8 | Shown(b); }
constexpr uint32_t DistinctColor(int i) { return Rgb(i & 63, (i >> 2) & 63, 63 - (i & 63)); }

// A byte for each plane offset that differs between neighbours and planes.
constexpr uint8_t PatternByte(uint32_t offset, int plane) {
    return static_cast<uint8_t>(offset * 7 + static_cast<uint32_t>(plane) * 61 + (offset >> 8));
}

// The colour of mode-Y pixel (x, y) of the logical screen, as FillPlanesWithPattern filled it.
inline uint32_t ModeYPixel(uint32_t x, uint32_t y) {
    const uint32_t offset = (90 * y + x / 4) & 0xffff;
    return DistinctColor(PatternByte(offset, static_cast<int>(x & 3)));
}

// Compares a frame with the expected picture; reports the first differing pixel.
template <typename Expected>
::testing::AssertionResult FrameShows(const pc::Frame& frame, int width, int height,
                                      Expected expected) {
    if (frame.width != width || frame.height != height) {
        return ::testing::AssertionFailure() << "frame is " << frame.width << " x " << frame.height;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t want = expected(x, y);
            if (frame.At(x, y) != want) {
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << std::hex << frame.At(x, y)
                       << ", expected " << want;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Fills all four planes of the 64 KB window with PatternByte, through the Map Mask.
inline void FillPlanesWithPattern() {
    for (int plane = 0; plane < 4; ++plane) {
        platform::Out16(0x3c4, static_cast<uint16_t>((1 << plane) << 8 | 0x02));
        for (uint32_t offset = 0; offset < 0x10000; ++offset) {
            platform::PokeB(0xa000, static_cast<uint16_t>(offset), PatternByte(offset, plane));
        }
    }
    platform::Out16(0x3c4, 0x0f02);
}

// The frame that was scanned out wholly after now.
inline const pc::Frame& NextWholeFrame(pc::Machine& machine) {
    WaitRetrace();
    WaitRetrace();
    return machine.Vga().LastFrame();
}

}  // namespace vga_test

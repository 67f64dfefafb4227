// What the interface layer's drawing tests share: a machine in mode Y with the whole ring in one
// colour, the pixels of video memory as the mode-Y address rule places them, and a font block
// of the test's own in the heap.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "kit/graphics/mode_y.h"
#include "platform/pc/machine.h"
#include "platform/pc/vga/vga.h"
#include "platform/platform.h"

namespace interface_test {

// The colour a mode-Y pixel holds: plane x mod 4 at (90 y + x div 4) mod 65536.
inline uint8_t Pixel(pc::Machine& machine, int x, int y) {
    return machine.Vga().VideoMemory().Plane(
        x & 3, kit::graphics::PixelOffset(static_cast<int16_t>(x), static_cast<int16_t>(y)));
}

// A machine in mode Y whose 728 rows hold `fill`.
struct ModeYScreen {
    explicit ModeYScreen(uint8_t fill = 0) {
        kit::graphics::SetModeY();
        kit::graphics::ClearScreen(fill);
    }
    uint8_t At(int x, int y) { return Pixel(machine, x, y); }
    pc::Machine machine{Config()};

private:
    static pc::MachineConfig Config() {
        pc::MachineConfig config;
        config.sound_blaster = false;
        config.clock_seconds = 0;
        return config;
    }
};

// Compares every pixel of the rectangle (x1, y1)-(x2, y2) with expected(x, y); reports the
// count of mismatches and the first few.
inline void ExpectPixels(ModeYScreen& screen, int x1, int y1, int x2, int y2,
                         const std::function<uint8_t(int, int)>& expected,
                         const std::string& what) {
    int mismatches = 0;
    std::string first;
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            const uint8_t want = expected(x, y);
            const uint8_t got = screen.At(x, y);
            if (got != want && ++mismatches <= 5) {
                first += " (" + std::to_string(x) + "," + std::to_string(y) +
                         "): " + std::to_string(got) + " not " + std::to_string(want);
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << what << ":" << first;
}

// A font block in the heap whose glyph rows are a pattern with set and clear pixels in every
// column, so that a glyph column or row drawn from the wrong byte or bit shows.
struct TestFont {
    TestFont() {
        for (int k = 0; k < 256; ++k) {
            for (int r = 0; r < 14; ++r) {
                bytes[static_cast<size_t>(14 * k + r)] =
                    static_cast<uint8_t>((k * 37 + r * 73 + 0x5a) ^ (r << 4) ^ (k >> 3));
            }
        }
        block = platform::HeapAllocate(3584);
        Store();
    }
    // Writes the host copy into the heap block (after a test changed a glyph).
    void Store() { platform::WriteFar(block, bytes.data(), 3584); }
    uint8_t Row(uint8_t code, int row) const { return bytes[static_cast<size_t>(14 * code + row)]; }
    bool Bit(uint8_t code, int row, int column) const {
        return (Row(code, row) >> (7 - column)) & 1;
    }

    std::array<uint8_t, 3584> bytes{};
    platform::FarPtr block{};
};

}  // namespace interface_test

// The DAC's colour table through its three ports: 3C8h (write index), 3C7h (read index) and
// 3C9h (data, red, green, blue; the DAC moves to the next entry after every third byte).
#include "kit/graphics/palette.h"

#include <algorithm>

#include "kit/graphics/mode_y.h"
#include "kit/graphics/vga_ports.h"
#include "platform/platform.h"

namespace kit::graphics {

namespace {
constexpr int kFadeSteps = 64;
constexpr uint16_t kEntries = 256;
}  // namespace

void SetColor(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    platform::Out8(kDacWriteIndex, index);
    platform::Out8(kDacData, red);
    platform::Out8(kDacData, green);
    platform::Out8(kDacData, blue);
}

void ReadPalette(PaletteBlock& block) {
    platform::Out8(kDacReadIndex, 0);
    for (uint8_t& byte : block) byte = platform::In8(kDacData);
}

void SetPaletteBlock(const uint8_t* source, uint16_t first, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        // The index is written again for every entry rather than left to the DAC's advance.
        platform::Out8(kDacWriteIndex, static_cast<uint8_t>(first + i));
        platform::Out8(kDacData, source[3 * i]);
        platform::Out8(kDacData, source[3 * i + 1]);
        platform::Out8(kDacData, source[3 * i + 2]);
    }
}

void FadeOut(const PaletteBlock& palette, uint16_t first, uint16_t count) {
    // The range must end inside the block; a range past its end is cut there rather than read
    // beyond the working block.
    first = std::min(first, kEntries);
    count = std::min<uint16_t>(count, static_cast<uint16_t>(kEntries - first));
    PaletteBlock working = palette;
    for (int step = 0; step < kFadeSteps; ++step) {
        // The whole block darkens by one unit, the entries outside the range included.
        for (uint8_t& byte : working) {
            if (byte != 0) --byte;
        }
        WaitRetrace();
        WaitRetrace();
        SetPaletteBlock(working.data() + 3 * first, first, count);
    }
}

}  // namespace kit::graphics

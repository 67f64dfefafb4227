// What Opaline must show, computed from the drawn picture, the banner table and the rules of
// the palette animation: the palette after any frame of the loop, and the mode 13h screen a
// picture gives through a palette at a row height.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

#include "platform/pc/frame.h"
#include "programs/opaline/opaline.h"

namespace opaline_test {

using Palette = std::array<std::array<uint8_t, 3>, 256>;

// The picture draw_picture made (pixels, then the palette block), as the build left it.
inline std::vector<uint8_t> DrawnPicture() {
    std::ifstream in(OPALINE_PICTURE_RAW, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The palette block stored behind the pixels.
inline Palette StoredPalette(const std::vector<uint8_t>& picture) {
    Palette p{};
    for (size_t e = 0; e < 256; ++e) {
        for (size_t k = 0; k < 3; ++k)
            p[e][k] = picture[programs::opaline::kPixelBytes + 3 * e + k];
    }
    return p;
}

// The palette on the screen once frame k of the loop has sent all its entries (k = 0: the
// start-up palette). Entry 255 is black throughout. Dot column g shows in frame k the banner
// column that entered at column 46 in frame k - (46 - g), or, before any had reached it, the
// stored colour of the column g + k that has moved there. Floor entry 248 + j shows the stored
// colour of 248 + (j - k) mod 6.
inline Palette PaletteAfterFrame(const Palette& stored, long k) {
    namespace op = programs::opaline;
    Palette p = stored;
    p[255] = {0, 0, 0};
    for (int g = 0; g < op::kDisplayColumns; ++g) {
        const long entered = k - (op::kDisplayColumns - 1 - g);
        for (int i = 0; i < op::kDotRows; ++i) {
            auto& entry = p[static_cast<size_t>(5 * g + 1 + i)];
            if (entered >= 1) {
                const uint8_t column =
                    op::BannerColumns[static_cast<size_t>((entered - 1) % op::kBannerColumns)];
                entry = (column >> i & 1) ? op::LightColors[static_cast<size_t>(i)]
                                          : std::array<uint8_t, 3>{0, 0, 0};
            } else {
                entry = stored[static_cast<size_t>(5 * (g + k) + 1 + i)];
            }
        }
    }
    for (long j = 0; j < 6; ++j) {
        p[static_cast<size_t>(248 + j)] = stored[static_cast<size_t>(248 + ((j - k) % 6 + 6) % 6)];
    }
    return p;
}

// A 6-bit DAC value as the screen shows it.
constexpr uint32_t Intensity(uint32_t c) { return (c * 255 + 31) / 63; }
inline uint32_t Rgb(const std::array<uint8_t, 3>& c) {
    return Intensity(c[0]) << 16 | Intensity(c[1]) << 8 | Intensity(c[2]);
}

// The 320 x 400 screen of mode 13h showing `pixels` (rows of 320 bytes) through `palette`,
// every pixel row v + 1 scan lines high; rows from `rows` on hold colour 0.
inline std::vector<uint32_t> ExpectedScreen(const std::vector<uint8_t>& pixels,
                                            const Palette& palette, int v, int rows = 200) {
    std::vector<uint32_t> screen(320 * 400);
    for (int line = 0; line < 400; ++line) {
        const int row = line / (v + 1);
        for (int x = 0; x < 320; ++x) {
            const uint8_t c = row < rows ? pixels[static_cast<size_t>(row * 320 + x)] : 0;
            screen[static_cast<size_t>(line * 320 + x)] = Rgb(palette[c]);
        }
    }
    return screen;
}

// How many pixels of a frame differ from the expected screen (a frame of another size: all).
inline int Mismatches(const pc::Frame& frame, const std::vector<uint32_t>& expected) {
    if (frame.width != 320 || frame.height != 400) return static_cast<int>(expected.size());
    const std::span<const uint32_t> pixels = frame.pixels.Rgb();
    int count = 0;
    for (size_t i = 0; i < expected.size(); ++i) count += (pixels[i] & 0xffffff) != expected[i];
    return count;
}

}  // namespace opaline_test

// What FIGURES must show, computed from the figure table and the line rule alone: the pixels of
// every frame of every morph, and the same for a rendered screen.
#pragma once

#include <cmath>
#include <cstdint>
#include <set>
#include <span>
#include <vector>

#include "platform/pc/frame.h"
#include "programs/figures/figures.h"
#include "tests/kit/graphics/line_reference.h"

namespace figures_test {

using programs::figures::FigureTable;
using programs::figures::Segment;

constexpr int kWidth = 360;
constexpr int kHeight = 480;
constexpr uint32_t kWhite = 0xffffff;  // colour 15 of the default palette, (63, 63, 63)

// One coordinate of frame j between a and b, rounded to the nearest integer.
inline int Between(int a, int b, int j) {
    return static_cast<int>(std::lround(a + j * (b - a) / 99.0));
}

// The screen segment k of frame j of the morph from figure f to f + 1.
inline Segment ExpectedSegment(int f, int j, int k) {
    const Segment& a = FigureTable[f - 1][k];
    const Segment& b = FigureTable[f][k];
    auto x = [](int p) { return static_cast<int16_t>(p + 20); };
    auto y = [](int p) { return static_cast<int16_t>(2 * p + 40); };
    return Segment{x(Between(a.x1, b.x1, j)), y(Between(a.y1, b.y1, j)), x(Between(a.x2, b.x2, j)),
                   y(Between(a.y2, b.y2, j))};
}

// The lit pixels of frame j of morph f as sorted indexes y * 360 + x.
inline std::vector<int> ExpectedPicture(int f, int j) {
    std::set<int> lit;
    for (int k = 0; k < programs::figures::kSegments; ++k) {
        const Segment s = ExpectedSegment(f, j, k);
        for (const auto& [x, y] : kit_test::ReferenceLine(s.x1, s.y1, s.x2, s.y2)) {
            lit.insert(y * kWidth + x);
        }
    }
    return {lit.begin(), lit.end()};
}

// What a rendered frame shows: the lit pixels, and whether every lit pixel is colour 15.
struct Picture {
    bool mode_y = false;  // a 360 x 480 frame
    bool all_white = true;
    std::vector<int> lit;
    friend bool operator==(const Picture&, const Picture&) = default;
};

inline Picture PictureOf(const pc::Frame& frame) {
    Picture p;
    p.mode_y = frame.width == kWidth && frame.height == kHeight;
    if (!p.mode_y) return p;
    const std::span<const uint32_t> pixels = frame.pixels.Rgb();
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const uint32_t rgb = pixels[static_cast<size_t>(i)] & 0xffffff;
        if (rgb == 0) continue;
        p.lit.push_back(i);
        if (rgb != kWhite) p.all_white = false;
    }
    return p;
}

}  // namespace figures_test

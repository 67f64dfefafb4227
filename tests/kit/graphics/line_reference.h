// The pixels a line must cover, straight from the line rule: counting from the left end point
// (the top one for a vertical line), pixel i lies i steps along the major axis and
// floor((2 minor i + major) / (2 major)) steps along the minor axis, towards the other end.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

namespace kit_test {

using Pixel = std::pair<int, int>;  // x, y

inline std::set<Pixel> ReferenceLine(int x1, int y1, int x2, int y2) {
    if (x1 > x2 || (x1 == x2 && y1 > y2)) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int dx = x2 - x1;
    const int dy = std::abs(y2 - y1);
    const int y_sign = y2 >= y1 ? 1 : -1;
    const int major = std::max(dx, dy);
    const int minor = std::min(dx, dy);
    std::set<Pixel> pixels;
    for (int i = 0; i <= major; ++i) {
        const int across = major == 0 ? 0 : (2 * minor * i + major) / (2 * major);
        if (dy <= dx) {
            pixels.insert({x1 + i, y1 + y_sign * across});
        } else {
            pixels.insert({x1 + across, y1 + y_sign * i});
        }
    }
    return pixels;
}

}  // namespace kit_test

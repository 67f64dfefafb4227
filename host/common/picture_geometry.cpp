#include "host/common/picture_geometry.h"

#include <algorithm>
#include <cstdint>

namespace host {

namespace {
// Room for a window manager's title bar and frame below the usable desktop height.
constexpr int kDecorationPixels = 40;
// A prescaled frame larger than this many times the window would waste memory for nothing.
constexpr int kMaxPrescale = 16;
}  // namespace

PixelRect FitPicture(int window_w, int window_h, int aspect_x, int aspect_y) {
    if (window_w <= 0 || window_h <= 0 || aspect_x <= 0 || aspect_y <= 0) return PixelRect{};
    PixelRect rect;
    // Widest first; 64-bit products so that no window size can overflow.
    const int64_t width_for_height = int64_t{window_h} * aspect_x / aspect_y;
    if (width_for_height <= window_w) {
        rect.w = static_cast<int>(width_for_height);
        rect.h = window_h;
    } else {
        rect.w = window_w;
        rect.h = static_cast<int>(int64_t{window_w} * aspect_y / aspect_x);
    }
    rect.x = (window_w - rect.w) / 2;
    rect.y = (window_h - rect.h) / 2;
    return rect;
}

int DefaultScale(int usable_w, int usable_h) {
    const int by_width = usable_w / kPictureWidth;
    const int by_height = (usable_h - kDecorationPixels) / kPictureHeight;
    return std::max(1, std::min(by_width, by_height));
}

int Prescale(int source, int dest) {
    if (source <= 0 || dest <= source) return 1;
    return std::min(kMaxPrescale, (dest + source - 1) / source);
}

}  // namespace host

// Where the emulated picture goes in the window or in a video's picture: a 4:3 rectangle,
// letterboxed, at a scale that keeps pixel edges sharp. Pure arithmetic, so it can be checked
// without a display.
#pragma once

namespace host {

struct PixelRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// A run of pixels [first, end) on one row; empty when end <= first.
struct PixelSpan {
    int first = 0;
    int end = 0;
    bool Empty() const { return end <= first; }
    friend bool operator==(const PixelSpan&, const PixelSpan&) = default;
};

// Scale 1 is the 4:3 picture of a VGA monitor at 640 x 480 square pixels; --scale N gives a
// window of 640N x 480N whatever mode the program shows.
constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;

// The largest rectangle of the display's aspect (aspect_x : aspect_y) that fits in the window,
// centred; the rest of the window is black.
PixelRect FitPicture(int window_w, int window_h, int aspect_x, int aspect_y);

// The largest scale whose window fits in the usable desktop area, leaving room for the title
// bar; at least 1.
int DefaultScale(int usable_w, int usable_h);

// How many times a frame axis of `source` pixels is repeated before the smooth scale to `dest`
// pixels: the smallest whole factor that reaches dest, so the smooth step only ever shrinks (by
// less than one source pixel's worth) and blends at most one window pixel at each pixel edge.
int Prescale(int source, int dest);

}  // namespace host

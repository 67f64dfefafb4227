// FIGURES' main routine: hold a figure, morph it into the next in 100 frames paced by the
// retrace, hold the result, and test for a key once per morph.
#include "programs/figures/figures.h"

#include "kit/graphics/lines.h"
#include "kit/graphics/mode_y.h"
#include "kit/interface/console.h"

namespace programs::figures {

Figure DrawnSegments{};

namespace {

// a + j (b - a) / 99 to the nearest integer. 99 is odd, so the quotient never ends in an exact
// half and no tie rule is needed.
int16_t Interpolate(int16_t a, int16_t b, int j) {
    const int product = j * (b - a);
    const int rounded = product >= 0 ? (product + kLastFrame / 2) / kLastFrame
                                     : -((kLastFrame / 2 - product) / kLastFrame);
    return static_cast<int16_t>(a + rounded);
}

int16_t ScreenX(int16_t p) { return static_cast<int16_t>(p + 20); }
int16_t ScreenY(int16_t p) { return static_cast<int16_t>(2 * p + 40); }

void DrawSegments(uint8_t colour) {
    for (const Segment& s : DrawnSegments) kit::graphics::DrawLine(s.x1, s.y1, s.x2, s.y2, colour);
}

void Morph(int f) {
    for (int j = 0; j <= kLastFrame; ++j) {
        for (int k = 0; k < kSegments; ++k) DrawnSegments[k] = MorphSegment(f, j, k);
        DrawSegments(kDrawColour);
        kit::graphics::WaitRetrace();
        if (j == 0 || j == kLastFrame) kit::graphics::WaitRetraces(kHoldRetraces);
        // The last frame stays: the next morph's first frame draws the same figure over it.
        if (j != kLastFrame) DrawSegments(kEraseColour);
    }
}

}  // namespace

Segment MorphSegment(int f, int j, int k) {
    const Segment& a = FigureTable[f - 1][k];
    const Segment& b = FigureTable[f][k];
    return Segment{ScreenX(Interpolate(a.x1, b.x1, j)), ScreenY(Interpolate(a.y1, b.y1, j)),
                   ScreenX(Interpolate(a.x2, b.x2, j)), ScreenY(Interpolate(a.y2, b.y2, j))};
}

void Main() {
    DrawnSegments = Figure{};
    kit::graphics::SetModeY();
    kit::graphics::ClearScreen(kEraseColour);
    int f = 0;
    // A key struck before the start is not taken for the key that ends the program.
    kit::interface::FlushKeyboard();
    do {
        f = f + 1;
        if (f > kFigures - 1) f = 1;
        Morph(f);
        // The key is tested, not read: it stays in the buffer when the program ends.
    } while (!kit::interface::KeyPending());
    kit::graphics::SetTextMode();
}

}  // namespace programs::figures

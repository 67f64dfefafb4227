// FIGURES: five line figures of 21 segments, white on black on the mode-Y screen, morphing into
// one another (bauble, fir tree, candle, glass and bottle, computer, and back to the bauble)
// until a key is pressed.
#pragma once

#include <array>
#include <cstdint>

namespace programs::figures {

constexpr int kFigures = 6;  // figure 6 repeats figure 1, so the fifth morph ends on it
constexpr int kSegments = 21;
constexpr int kLastFrame = 99;  // frames 0 .. 99 of a morph
constexpr uint16_t kHoldRetraces = 140;
constexpr uint8_t kDrawColour = 15;
constexpr uint8_t kEraseColour = 0;

// Two end points in figure coordinates, or on the screen in DrawnSegments.
struct Segment {
    int16_t x1, y1, x2, y2;
    friend bool operator==(const Segment&, const Segment&) = default;
};

using Figure = std::array<Segment, kSegments>;

// Figures 1 to 6 at indexes 0 to 5.
extern const std::array<Figure, kFigures> FigureTable;
// The screen coordinates with which each segment of the current frame was drawn.
extern Figure DrawnSegments;

// Segment k of frame j (0 .. 99) of the morph from figure f to figure f + 1 (f from 1 to 5), in
// screen coordinates: every coordinate interpolated on its own to the nearest integer, then
// X = P + 20, Y = 2P + 40.
Segment MorphSegment(int f, int j, int k);

// The program's main body.
void Main();

}  // namespace programs::figures

// TAPESTRY, the text credits scroller: it scrolls its built-in text up and down the mode-Y
// screen under the cursor keys, one pixel row a frame, over a drifting starfield and five level
// bars, while the timer-driven player loops TAPESTRY.DGT through a Sound Blaster or the PC
// speaker. Escape (or Ctrl-C / Ctrl-Break) fades out and returns to text mode.
#pragma once

#include <array>
#include <cstdint>

namespace programs::tapestry {

// ---- the scroller (start-up, main loop, exit, row drawing) ----------------------------------
constexpr uint16_t kLastScrollRow = 4801;  // down steps stop here
constexpr uint16_t kFirstScrollRow = 478;  // up steps stop here
constexpr int kTextTopRow = 479;           // logical row of glyph row 0 of line 1

// The scroll position in logical rows, 0 to 4801.
extern uint16_t ScrollRow;
// -1 after a down step, +1 after an up step, 0 after a frame without a step.
extern int16_t ScrollDelta;

// The program's main body.
void Main();

// ---- the starfield and the level bars, drawn by exclusive-or over the text --------------------
struct Star {
    int16_t x;      // column, 0 to 359
    int16_t y;      // screen offset, 1 to 478
    int16_t speed;  // 0, 1 or 2
};
constexpr int kStars = 69;
constexpr int kLevelBars = 5;

extern std::array<Star, kStars> StarField;
extern const std::array<uint8_t, 3> StarColours;
extern int16_t StarSpeedFactor;
// One recent sample byte per bar; bar i (1 to 5) is LevelRing[i - 1].
extern std::array<uint8_t, kLevelBars> LevelRing;
// The bar (1 to 5) that was written last.
extern uint8_t LevelRingIndex;

void InitStars();
void DrawStars();
void InitLevelBars();
void DrawLevelBars();
void MoveStars();

}  // namespace programs::tapestry

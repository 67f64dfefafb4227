// SKIMMER, the text-file lister: it reads the DOS text file named on its command line (at most
// 999 lines, 80 characters kept of each), shows a banner panel with its keys in mode Y and then
// scrolls the text smoothly, one pixel row a pass, in a 4-pixel-wide font (SKIMMER.F14), with a
// three-digit line counter at the lower right. Down (or 'P') scrolls the text up the screen, Up
// (or 'H') down, Space switches between paced and unpaced scrolling, any other key stops, and
// Escape fades out and returns to text mode.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace programs::skimmer {

constexpr int16_t kMaxLines = 999;
constexpr int kLineChars = 80;
constexpr uint16_t kLineBlockBytes = 81;  // a string of capacity 80: length byte, 80 characters
constexpr uint8_t kPanelColour = 245;
constexpr int kTextTopRow = 479;    // the logical row of glyph row 0 of line 1
constexpr int kTopScrollRow = 478;  // up steps stop here
constexpr uint8_t kKeyDown = 'P';   // 50h, the down arrow's scan code
constexpr uint8_t kKeyUp = 'H';     // 48h, the up arrow's scan code
constexpr uint8_t kKeySpace = ' ';
constexpr uint8_t kKeyEscape = 27;

// ---- the line store (text_file.cpp) -----------------------------------------------------------
// Line n (1 to LineCount) is an 81-byte heap block whose bytes 1 to 80 hold the line's first 80
// characters padded with spaces. LineBlocks[0] is not used.
extern std::array<platform::FarPtr, kMaxLines + 1> LineBlocks;
extern int16_t LineCount;

// Reads the open file as a DOS text file into the line store: a line ends at a carriage return
// (with the line feed directly after it), a Ctrl-Z or the end of the file ends the text, a lone
// line feed is an ordinary character. Stops after line 999 or when the largest free heap block
// is 81 bytes or smaller. false when the read reported an error (taken and cleared).
bool LoadTextFile(platform::FileHandle file);

// ---- the scroller (scroller.cpp) --------------------------------------------------------------
extern platform::FarPtr Font;  // the block of "Skimmer.F14"
// The scroll state. ScrollRow = 14 x (CurrentLine - 1) + GlyphRow at all times.
extern uint16_t ScrollRow;
extern int16_t CurrentLine;      // the line whose glyph row the next down step draws
extern int16_t GlyphRow;         // that glyph row, 0 to 13
extern uint8_t StateKey;         // the last key read; it selects the step
extern uint8_t PreviousKey;      // the state key of the previous pass
extern uint8_t FastMode;         // 0: one pass a vertical retrace; 1: no wait
extern std::string CounterText;  // CurrentLine right-aligned in three characters

// Puts the scroll state at its start values.
void ResetScrollState();
// Draws glyph row glyph_row of line `line` into logical row y: 320 PutPixel calls, left to
// right, set bits in KitColors[9] and clear ones in the panel colour. Line 0 (before the text)
// is drawn in the panel colour.
void DrawGlyphRow(int16_t y, int16_t line, int16_t glyph_row);
// One pass of the main loop: the step the state key selects, the counter, the retrace wait
// (paced mode) and the next key. The loop runs passes until the state key is Escape.
void ScrollPass();

// ---- start-up and exit (skimmer.cpp) ----------------------------------------------------------
// Set by the program's interrupt 23h handler when DOS hands it a Ctrl-C or Ctrl-Break.
extern volatile bool BreakSeen;

// The program's main body.
void Main();

}  // namespace programs::skimmer

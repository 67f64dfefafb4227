// Colossus, the big scroller: it scrolls its built-in message from right to left in letters cut
// out of the font picture COLIMG.RAW, in the BIOS 320 x 200 mode, growing them in five phases
// (wider by drawing each glyph column over more pixels, taller through the CRT controller's
// maximum scan line), with a split-screen bounce in the first phase, a green highlight running
// over the letters' blue ramp, and the sample COLOSSUS.DGT played by DMA from the second phase
// on. It reads no keys and ends with its farewell line.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "kit/graphics/palette.h"
#include "platform/platform.h"

namespace programs::colossus {

// ---- the built-in data: message and glyph table (made with the font sheet) -------------------
constexpr int kGlyphCount = 179;
constexpr int kLastNarrowGlyph = 135;  // codes 1 to 135: 16 columns wide; 136 to 179: 18
constexpr uint16_t kGlyphRows = 16;
constexpr int kMessageLength = 1083;

// The top-left pixel of a glyph in the font picture.
struct GlyphPlace {
    uint16_t X;
    uint16_t Y;
};
// Glyph code c (1 to 179) is GlyphTable[c - 1].
extern const std::array<GlyphPlace, kGlyphCount> GlyphTable;
// Message position p (1 to 1083) is ScrollMessage[p - 1], a glyph code from 1 to 179.
extern const std::array<uint8_t, kMessageLength> ScrollMessage;

constexpr uint16_t GlyphWidth(uint8_t code) { return code > kLastNarrowGlyph ? 18 : 16; }

// ---- start-up: resources, memory, Ctrl-Break, palette, the Sound Blaster ---------------------
constexpr uint16_t kScreenWidth = 320;
constexpr uint16_t kPictureBytes = 64000;          // 320 x 200
constexpr uint32_t kPictureBlockBytes = 65001;     // StripBuffer and FontPicture
constexpr uint32_t kRawPictureBytes = 64768;       // COLIMG.RAW: the picture and its palette
constexpr uint16_t kHighestSampleAddress = 23000;  // the sample block's low 16 bits at most

extern platform::FarPtr StripBuffer;
extern platform::FarPtr FontPicture;
extern kit::graphics::PaletteBlock PictureColors;
extern uint8_t SoundEnabled;
extern platform::FarPtr SavedCtrlBreakVector;
// The 1-byte spacer blocks that placed the sample block (kept until the program ends).
extern uint16_t SpacerBlocks;

void StartUp();
// Text mode, the message on a line of its own, exit code 0.
[[noreturn]] void FatalError(std::string_view message);
// The line-compare value, set at the start of a vertical retrace.
void SetSplitLine(uint16_t line);
// Vector 1Bh's handler while Colossus runs: Ctrl-Break does nothing.
void CtrlBreakStub();

// ---- the scroll engine ------------------------------------------------------------------------
constexpr uint16_t kStripTop = 150;  // the strip: rows 150 to 165 of StripBuffer

extern const std::array<std::array<uint8_t, 3>, 12> RampColors;  // entries 241 to 252
extern const std::array<std::array<uint8_t, 3>, 3> HighlightColors;
extern const std::array<std::array<uint8_t, 3>, 18> HighlightSteps;  // by ColorPhase - 1

extern uint16_t TextPosition;
extern uint16_t GlyphColumn;
extern uint16_t SplitLine;
extern int16_t SplitDirection;
extern uint8_t ColorPhase;
extern uint16_t FrameCounter;
extern uint16_t ColumnDelay;
extern uint8_t SampleStarted;

// The engine's state at its start values (the start-up calls it).
void ResetScrollState();
void RunScroller();
void CopyBlock(uint16_t src_x, uint16_t src_y, uint16_t width, uint16_t height, uint16_t dst_x,
               uint16_t dst_y, platform::FarPtr source, platform::FarPtr destination);
void TransparentCopy(uint16_t src_x, uint16_t src_y, uint16_t width, uint16_t height,
                     uint16_t dst_x, uint16_t dst_y, platform::FarPtr source,
                     platform::FarPtr destination);
void CopyToScreen(uint16_t src_x, uint16_t src_y, uint16_t width, uint16_t height, uint16_t dst_x,
                  uint16_t dst_y, platform::FarPtr source);
void CyclePalette();

// The main sequence: StartUp, RunScroller, exit code 0.
void Main();

}  // namespace programs::colossus

// The scroller: the scroll state, the drawing of one glyph row, and one pass of the main loop.
//
// Logical row R of the mode-Y ring holds nothing (the panel colour) up to row 478 and from row
// 479 on glyph row (R - 479) mod 14 of line (R - 479) div 14 + 1. A down step draws row
// ScrollRow + 479, which its own display start brings in as the bottom row; an up step draws
// row ScrollRow - 1, just above the window. A row always gets the same pixels, margins
// included, so the ring can be shorter than the text.
#include "kit/graphics/lines.h"
#include "kit/graphics/mode_y.h"
#include "kit/interface/console.h"
#include "kit/interface/panels.h"
#include "kit/interface/text.h"
#include "programs/skimmer/skimmer.h"

namespace programs::skimmer {

platform::FarPtr Font{};
uint16_t ScrollRow = 0;
int16_t CurrentLine = 1;
int16_t GlyphRow = 0;
uint8_t StateKey = kKeyDown;
uint8_t PreviousKey = 0;
uint8_t FastMode = 0;
std::string CounterText;

namespace {

namespace gfx = kit::graphics;
namespace ui = kit::interface;

constexpr int kGlyphRows = 14;
constexpr int16_t kTextLeft = 20;     // x of column 1; the left margin is 0 to 19
constexpr int16_t kMarginLeft = 340;  // the right margin, 340 to 359
constexpr int16_t kRightEdge = 359;
constexpr int16_t kCounterX = 346;
constexpr int kCounterRow = 463;  // below the scroll row: the counter's top row
constexpr int kAboveCounterRow = 462;
constexpr int kRowsAboveLine = 480;  // 14 x 34 + 4: row ScrollRow - 1 lies this far above

int16_t Row(int value) { return static_cast<int16_t>(value); }

// The scroll rows run from 0 to 14 x line count - 1; compared in 32 bits, so an empty file
// takes no down step.
bool CanStepDown() { return int32_t{ScrollRow} < 14 * int32_t{LineCount} - 1; }
bool CanStepUp() { return ScrollRow > kTopScrollRow; }

void StepDown() {
    DrawGlyphRow(Row(ScrollRow + kTextTopRow), CurrentLine, GlyphRow);
    gfx::SetScrollPosition(0, static_cast<int16_t>(ScrollRow));
    ++ScrollRow;
    if (GlyphRow < kGlyphRows - 1) {
        ++GlyphRow;
    } else if (CurrentLine < LineCount) {
        ++CurrentLine;
        GlyphRow = 0;
    }
    gfx::DrawHorizontalSpan(0, Row(ScrollRow + kTextTopRow), kTextLeft - 1, kPanelColour);
}

void StepUp() {
    // Row ScrollRow - 1 is 480 rows above the row of (CurrentLine, GlyphRow): 34 lines and 4
    // glyph rows.
    int16_t line = static_cast<int16_t>(CurrentLine - kRowsAboveLine / kGlyphRows);
    int16_t glyph_row = static_cast<int16_t>(GlyphRow - kRowsAboveLine % kGlyphRows);
    if (glyph_row < 0) {
        glyph_row = static_cast<int16_t>(glyph_row + kGlyphRows);
        --line;
    }
    DrawGlyphRow(Row(ScrollRow - 1), line, glyph_row);
    gfx::SetScrollPosition(0, static_cast<int16_t>(ScrollRow));
    --ScrollRow;
    if (--GlyphRow < 0) {
        GlyphRow = kGlyphRows - 1;
        if (CurrentLine > 1) --CurrentLine;
    }
    gfx::DrawHorizontalSpan(0, Row(ScrollRow - 1), kTextLeft - 1, kPanelColour);
}

}  // namespace

void ResetScrollState() {
    ScrollRow = 0;
    CurrentLine = 1;
    GlyphRow = 0;
    StateKey = kKeyDown;
    PreviousKey = 0;
    FastMode = 0;
    CounterText.clear();
}

void DrawGlyphRow(int16_t y, int16_t line, int16_t glyph_row) {
    const uint8_t ink = ui::KitColors[ui::kTextSlot];
    const platform::FarPtr block = line >= 1 ? LineBlocks[static_cast<size_t>(line)] : Font;
    for (int c = 1; c <= kLineChars; ++c) {
        uint8_t glyph = 0;  // line 0: the text area in the panel colour
        if (line >= 1) {
            const uint8_t code =
                platform::PeekB(block.segment, static_cast<uint16_t>(block.offset + c));
            glyph = platform::PeekB(
                Font.segment,
                static_cast<uint16_t>(Font.offset + ui::kGlyphBytes * code + glyph_row));
        }
        for (int bit = 7; bit >= 4; --bit) {
            const auto x = static_cast<int16_t>(4 * (c - 1) + kTextLeft + 7 - bit);
            gfx::PutPixel(x, y, (glyph >> bit) & 1 ? ink : kPanelColour);
        }
    }
}

void ScrollPass() {
    if (StateKey == kKeyDown && CanStepDown()) {
        StepDown();
    } else if (StateKey == kKeyUp && CanStepUp()) {
        StepUp();
    } else if (StateKey == kKeySpace) {
        FastMode = static_cast<uint8_t>(1 - FastMode);
        StateKey = PreviousKey;
    }
    CounterText = platform::IntToText(CurrentLine, 3);
    for (const int row : {ScrollRow - 1, ScrollRow + kTextTopRow, ScrollRow + kAboveCounterRow}) {
        gfx::DrawHorizontalSpan(kMarginLeft, Row(row), kRightEdge, kPanelColour);
    }
    ui::DrawText(Font, kCounterX, Row(ScrollRow + kCounterRow), CounterText);
    if (FastMode == 0) gfx::WaitRetrace();
    PreviousKey = StateKey;
    if (ui::KeyPending()) StateKey = ui::ReadKey();
}

}  // namespace programs::skimmer

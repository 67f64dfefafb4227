// TAPESTRY's start-up, main loop and exit, and the drawing of one text row.
//
// Logical row R of the mode-Y ring holds: nothing (colour 0) for R up to 478; glyph row
// (R - 479) mod 14 of text line (R - 479) div 14 + 1 from row 479 on. A down step draws row
// ScrollRow + 479, just below the window; an up step draws row ScrollRow - 1, just above it;
// either way a row always gets the same content, so the ring can be shorter than the text.
#include <algorithm>

#include "kit/graphics/mode_y.h"
#include "kit/graphics/palette.h"
#include "kit/hardware.h"
#include "kit/interface/console.h"
#include "kit/sound/sound_blaster.h"
#include "kit/sound/timer_player.h"
#include "platform/platform.h"
#include "programs/tapestry/scroll_text.h"
#include "programs/tapestry/tapestry.h"

namespace programs::tapestry {

uint16_t ScrollRow = 0;
int16_t ScrollDelta = 0;

namespace {

namespace gfx = kit::graphics;
namespace snd = kit::sound;
namespace ui = kit::interface;

constexpr uint8_t kKeyDown = 'P';  // 80, the scan code of the down arrow
constexpr uint8_t kKeyUp = 'H';    // 72, the scan code of the up arrow
constexpr uint8_t kKeyEscape = 27;
constexpr uint16_t kSampleBytes = 41736;
constexpr uint16_t kSampleRateHz = 11000;
constexpr uint8_t kTextColour = 24;  // + bit number: 30 at a cell's left edge, 24 at its 7th pixel

// Texts in code page 437 (82h is e acute).
constexpr const char* kCreditLine = "TAPESTRY  par  Zephyria.";
constexpr const char* kKeyLines[] = {
    "------------------------",
    "Curseur Haut: d\x82"
    "filement haut",
    "Curseur Bas.: d\x82"
    "filement bas ",
    "Autre touche: stabiliser     ",
    "Escape......: terminer       ",
};
constexpr const char* kEmsLine1 = "Pour un fonctionnement optimal, veuillez";
constexpr const char* kEmsLine2 = "   enlever le pilote  de m\x82moire EMS!";
constexpr const char* kPressKeyLine = "Appuyer sur une touche pour d\x82marrer...";
constexpr const char* kNoVgaLine =
    "Carte VGA non d\x82tect\x82"
    "e!";
constexpr const char* kNoFontLine =
    "Police TAPESTRY.F14 absente ou incompl\x8a"
    "te!";

// The scroll state besides ScrollRow: the line and glyph row that the next down step draws,
// and the last key read. ScrollRow = 14 x (g_text_line - 1) + g_glyph_row at all times.
int16_t g_text_line = 1;
int16_t g_glyph_row = 0;
uint8_t g_state_key = kKeyDown;

platform::FarPtr g_font;
platform::FarPtr g_sample;
gfx::PaletteBlock g_palette{};

// Ctrl-C and Ctrl-Break reach interrupt 23h through the console status check. TAPESTRY puts its
// own handler there, which only notes the break: the main loop then ends as on Escape, so the
// whole exit (fade, player stopped, vectors back, text mode) runs. Without it a break would end
// the program at once, in mode Y with the timer handler installed.
volatile bool g_break = false;
platform::FarPtr g_saved_break_vector;

void BreakHandler() { g_break = true; }

void InstallBreakHandler() {
    g_break = false;
    g_saved_break_vector = platform::DosGetVector(kit::kDosBreakVector);
    platform::DosSetVector(kit::kDosBreakVector, platform::RegisterInterruptHandler(&BreakHandler));
}

void RestoreBreakHandler() { platform::DosSetVector(kit::kDosBreakVector, g_saved_break_vector); }

// The globals start at their documented values on every run.
void ResetState() {
    snd::ResetTimerPlayer();
    ScrollRow = 0;
    ScrollDelta = 0;
    g_text_line = 1;
    g_glyph_row = 0;
    g_state_key = kKeyDown;
    g_font = {};
    g_sample = {};
    g_palette.fill(0);
    StarField.fill(Star{0, 0, 0});
    StarSpeedFactor = 1;
    LevelRing.fill(0);
    LevelRingIndex = 1;
}

// Draws glyph row glyph_row of text line `line` into logical row y: 360 PutPixel calls, left
// to right. Each 8-pixel cell shows glyph bits 6 to 0 and a blank eighth pixel; bit 7 is not
// drawn. A line before the first (only row 478 is reached so) is drawn blank.
void DrawTextRow(int16_t y, int16_t line, int16_t glyph_row) {
    for (int c = 0; c < kScrollColumns; ++c) {
        uint8_t glyph = 0;
        if (line >= 1) {
            const uint8_t code =
                ScrollText[static_cast<size_t>(line - 1)][static_cast<size_t>(1 + c)];
            glyph = platform::PeekB(
                g_font.segment,
                static_cast<uint16_t>(g_font.offset + ui::kGlyphBytes * code + glyph_row));
        }
        const int x0 = 8 * c;
        for (int e = 6; e >= 0; --e) {
            const bool set = (glyph >> e) & 1;
            gfx::PutPixel(static_cast<int16_t>(x0 + 6 - e), y,
                          set ? static_cast<uint8_t>(kTextColour + e) : 0);
        }
        gfx::PutPixel(static_cast<int16_t>(x0 + 7), y, 0);
    }
}

void DownStep() {
    ScrollDelta = -1;
    DrawTextRow(static_cast<int16_t>(ScrollRow + kTextTopRow), g_text_line, g_glyph_row);
    gfx::SetScrollPosition(0, static_cast<int16_t>(ScrollRow));
    ++ScrollRow;
    if (g_glyph_row < 13) {
        ++g_glyph_row;
    } else {
        ++g_text_line;
        g_glyph_row = 0;
    }
}

// Row ScrollRow - 1 lies 480 = 14 x 34 + 4 rows above the row the next down step would draw.
void UpStep() {
    ScrollDelta = 1;
    int16_t line = static_cast<int16_t>(g_text_line - 34);
    int16_t glyph_row = static_cast<int16_t>(g_glyph_row - 4);
    if (glyph_row < 0) {
        glyph_row = static_cast<int16_t>(glyph_row + 14);
        --line;
    }
    DrawTextRow(static_cast<int16_t>(ScrollRow - 1), line, glyph_row);
    gfx::SetScrollPosition(0, static_cast<int16_t>(ScrollRow));
    --ScrollRow;
    if (--g_glyph_row < 0) {
        g_glyph_row = 13;
        --g_text_line;
    }
}

void Step() {
    if (g_state_key == kKeyDown && ScrollRow < kLastScrollRow) {
        DownStep();
    } else if (g_state_key == kKeyUp && ScrollRow > kFirstScrollRow) {
        UpStep();
    } else {
        ScrollDelta = 0;
    }
}

void ShowStartScreen() {
    platform::ClearTextScreen();
    platform::WriteLine(kCreditLine);
    for (const char* line : kKeyLines) platform::WriteLine(line);
    if (ui::EmsPresent()) {
        platform::WriteLine("");
        platform::WriteLine(kEmsLine1);
        platform::WriteLine(kEmsLine2);
    }
    platform::WriteLine("");
    platform::WriteLine(kPressKeyLine);
}

// Ends the program in text mode with one message line; nothing but the mode has changed.
[[noreturn]] void StopInTextMode(const char* message, bool in_mode_y) {
    if (in_mode_y) gfx::SetTextMode();
    RestoreBreakHandler();
    if (message) platform::WriteLine(message);
    platform::Exit(0);
}

// A missing or short font would leave the glyphs undefined: TAPESTRY stops with a message
// rather than draw from bytes that were never loaded.
void LoadFontOrStop() {
    if (ui::LoadFont(g_font, "TAPESTRY") != 0) {
        ui::FreeFont(g_font);
        StopInTextMode(kNoFontLine, true);
    }
}

void Exit() {
    gfx::ReadPalette(g_palette);
    gfx::FadeOut(g_palette, 1, 255);
    snd::PlayerBusy = 1;
    // The block is as long as the file was: that is what is released.
    snd::FreeSample(g_sample, snd::LoadedSampleLength);
    ui::FreeFont(g_font);
    snd::StopPlayer();
    RestoreBreakHandler();
    gfx::SetTextMode();
    platform::Exit(0);
}

}  // namespace

void Main() {
    ResetState();
    platform::Randomize();
    snd::SoundBlasterPresent = snd::DetectSoundBlaster();
    InstallBreakHandler();

    ShowStartScreen();
    ui::FlushKeyboard();
    while (!ui::WaitKeyPending() && !g_break) {
    }
    if (g_break) StopInTextMode(nullptr, false);  // DOS has echoed ^C
    if (!gfx::DetectVga()) StopInTextMode(kNoVgaLine, false);
    gfx::SetModeY();
    gfx::ClearScreen(0);
    InitStars();
    LoadFontOrStop();
    // A sample that did not load is not played (the player runs silent); a shorter file plays
    // what it holds, a longer one its first 41736 bytes; the block released is the one loaded,
    // so that nothing is played or released beyond what the file filled.
    const bool sample_loaded =
        snd::LoadSample(g_sample, "TAPESTRY.DGT") == 0 && snd::LoadedSampleLength > 0;
    snd::StartPlayer();
    snd::SetSampleRate(kSampleRateHz);
    gfx::SetScrollPosition(0, 0);
    ScrollRow = 0;
    g_text_line = 1;
    g_glyph_row = 0;
    g_state_key = kKeyDown;
    StarSpeedFactor = 1;
    DrawStars();
    InitLevelBars();
    ui::FlushKeyboard();
    if (sample_loaded) {
        snd::PlaySample(g_sample, std::min(kSampleBytes, snd::LoadedSampleLength), 0);
    }

    while (g_state_key != kKeyEscape && !g_break) {
        Step();
        gfx::WaitRetrace();
        DrawLevelBars();
        MoveStars();
        if (ui::KeyPending()) g_state_key = ui::ReadKey();
    }
    Exit();
}

}  // namespace programs::tapestry

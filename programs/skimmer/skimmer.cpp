// SKIMMER's start-up, banner and exit.
//
// The start-up, in order: the kit's start-up routines; text mode; the argument; the file
// opened; the font; the file loaded and closed; the VGA check and mode Y; the ring black, the
// colour scheme and the panel colour; the system keys blocked; the banner, until a key; the
// ring in the panel colour; the scroller. The exit undoes it in reverse: line blocks released,
// the fade, the font released, the system keys allowed, text mode, the farewell line.
#include "programs/skimmer/skimmer.h"

#include <string>

#include "kit/graphics/mode_y.h"
#include "kit/graphics/palette.h"
#include "kit/hardware.h"
#include "kit/interface/console.h"
#include "kit/interface/panels.h"
#include "kit/interface/system_keys.h"
#include "kit/interface/text.h"
#include "kit/sound/fm_chip.h"

namespace programs::skimmer {

volatile bool BreakSeen = false;

namespace {

namespace gfx = kit::graphics;
namespace snd = kit::sound;
namespace ui = kit::interface;

// Texts in code page 437 (82h is e acute, 8Ah e grave).
constexpr const char* kUsageLine = "Utilisation: SKIMMER NomFichier";
constexpr const char* kMissingFile = ": fichier inexistant!";
constexpr const char* kReadError = ": erreur de lecture!";
constexpr const char* kNoFontLine = "Skimmer.F14: police inexistante!";
constexpr const char* kNoVgaLine =
    "Carte VGA non d\x82tect\x82"
    "e!";
constexpr const char* kFarewellLine = "I'm a FACADE program!";
constexpr const char* kFontBaseName = "Skimmer";

struct BannerLine {
    int16_t y;
    int16_t x;
    const char* text;
};
constexpr BannerLine kTitleLines[] = {
    {139, 124, "-= SK (Skimmer) v1.0 =-"},
    {159, 124, "     par Zephyria"},
    {190, 122,
     "Curseur Haut: d\x82"
     "filement haut"},
    {210, 122,
     "Curseur Bas.: d\x82"
     "filement bas"},
    {230, 122, "Espace......: lent/rapide"},
    {250, 122, "Autre touche: stabiliser"},
    {270, 122, "Escape......: terminer"},
};
constexpr BannerLine kLimitLine = {290, 108, "999 lignes de 80 caract\x8ares maximum!"};
constexpr BannerLine kEmsLines[] = {
    {330, 100, "Pour un fonctionnement optimal, veuillez"},
    {344, 100, "   enlever le pilote  de memoire EMS!"},
};
constexpr uint8_t kEmsNoticeColour = 12;  // light red of the BIOS palette

platform::FarPtr g_saved_break_vector{};
gfx::PaletteBlock g_palette{};

void ResetState() {
    BreakSeen = false;
    Font = {};
    LineBlocks.fill({});
    LineCount = 0;
    ResetScrollState();
    g_palette.fill(0);
}

// Ctrl-C and Ctrl-Break reach interrupt 23h through the console status check of the banner
// wait and of the main loop. DOS's own handling would end the program there and then, in mode
// Y, with the keyboard hook still on vector 9 and Print Screen blocked; SKIMMER's handler only
// notes the break, and the program then allows the system keys again, returns to text mode
// and ends (QuitAfterBreak).
void BreakHandler() { BreakSeen = true; }

void InstallBreakHandler() {
    g_saved_break_vector = platform::DosGetVector(kit::kDosBreakVector);
    platform::DosSetVector(kit::kDosBreakVector, platform::RegisterInterruptHandler(&BreakHandler));
}

// Ends the program in text mode with one message line. On these paths nothing but the text
// mode has changed; the line blocks and the font are left to the system.
[[noreturn]] void StopWithMessage(const std::string& message) {
    platform::WriteLine(message);
    platform::Exit(0);
}

void DrawBanner() {
    ui::DrawPanel(95, 129, 264, 367, kPanelColour);
    ui::TextSpacing = 0;
    for (const BannerLine& line : kTitleLines) ui::DrawShadowText(Font, line.x, line.y, line.text);
    ui::TextForeground = ui::KitColors[0];
    ui::DrawShadowText(Font, kLimitLine.x, kLimitLine.y, kLimitLine.text);
    ui::TextForeground = kEmsNoticeColour;
    if (ui::EmsPresent()) {
        for (const BannerLine& line : kEmsLines)
            ui::DrawShadowText(Font, line.x, line.y, line.text);
    }
}

// Exit steps 5 to 7: the system keys allowed, text mode, the farewell line.
[[noreturn]] void AllowKeysAndEnd() {
    ui::SetPrintScreen(0);
    ui::SetCtrlAltDelBlock(0);
    platform::DosSetVector(kit::kDosBreakVector, g_saved_break_vector);
    gfx::SetTextMode();
    platform::WriteLine(kFarewellLine);
    platform::Exit(0);
}

[[noreturn]] void Exit() {
    for (int16_t n = 1; n <= LineCount; ++n) {
        platform::HeapRelease(LineBlocks[static_cast<size_t>(n)], kLineBlockBytes);
    }
    gfx::ReadPalette(g_palette);
    gfx::FadeOut(g_palette, 1, 255);
    ui::FreeFont(Font);
    AllowKeysAndEnd();
}

}  // namespace

void Main() {
    ResetState();
    snd::InitSoundKernel();
    ui::InitInterfaceLayer();

    gfx::SetTextMode();
    if (platform::ArgCount() < 1) StopWithMessage(kUsageLine);
    const std::string name = platform::Arg(1);
    const platform::FileHandle file = platform::FileOpen(name);
    if (platform::TakeIoError() != 0) StopWithMessage(name + kMissingFile);
    if (ui::LoadFont(Font, kFontBaseName) != 0) {
        platform::FileClose(file);
        platform::TakeIoError();
        StopWithMessage(kNoFontLine);
    }
    // A read error ends the program here, in text mode, with a message naming the file: no
    // part of the text is shown.
    const bool loaded = LoadTextFile(file);
    platform::FileClose(file);
    if (platform::TakeIoError() != 0 || !loaded) StopWithMessage(name + kReadError);
    if (!gfx::DetectVga()) StopWithMessage(kNoVgaLine);
    gfx::SetModeY();

    gfx::ClearScreen(ui::ShadowColor);
    ui::SetKitColors();
    gfx::SetColor(kPanelColour, 0, 28, 37);
    ui::GlyphWidth = 4;
    FastMode = 0;
    ui::SetCtrlAltDelBlock(1);
    ui::SetPrintScreen(1);
    InstallBreakHandler();
    DrawBanner();

    ui::FlushKeyboard();
    while (!ui::WaitKeyPending() && !BreakSeen) {
    }
    if (BreakSeen) AllowKeysAndEnd();
    ui::SetTextStyle(ui::KitColors[0], kPanelColour, 0, 0);
    gfx::ClearScreen(kPanelColour);
    gfx::SetScrollPosition(0, 0);
    ResetScrollState();
    ui::FlushKeyboard();
    while (StateKey != kKeyEscape && !BreakSeen) ScrollPass();
    if (BreakSeen) AllowKeysAndEnd();
    Exit();
}

}  // namespace programs::skimmer

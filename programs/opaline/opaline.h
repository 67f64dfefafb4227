// Opaline, the palette intro: after a greeting in text mode it unpacks its built-in 320 x 200
// picture into mode 13h and animates it only through the palette, a banner scrolling through a
// display of 47 x 5 dots painted into the picture and a checkerboard floor whose six colours
// rotate, until a key is pressed; then it stretches the title band through the CRT
// controller's maximum scan line, fades to black and returns to text mode.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "kit/graphics/palette.h"
#include "platform/platform.h"

namespace programs::opaline {

// ---- the picture decoder ------------------------------------------------------------------
constexpr uint32_t kPictureBufferBytes = 65000;  // the heap block the picture is unpacked into
constexpr uint32_t kPixelBytes = 64000;          // 320 x 200, row by row
constexpr uint32_t kPictureBytes = 64768;        // the pixels, then a 768-byte palette block

// The packed picture: the long-run code E1, the short-run code E2, then the tokens
// (E1 V H L: V repeated H x 256 + L times; E2 V N: V repeated N times; any other byte once).
extern const std::span<const uint8_t> PackedPicture;
// The heap block of kPictureBufferBytes that the picture is unpacked into.
extern platform::FarPtr PictureBuffer;

// How an unpacking ended.
enum class UnpackResult {
    kComplete,    // the stream reached the end of the picture
    kEndedEarly,  // the stream ended first; the rest of the picture was set to 0
    kOverran,     // a run would have passed the end of the block; it was cut there
};

// Unpacks PackedPicture into PictureBuffer.
void UnpackPicture();
// Unpacks a stream into PictureBuffer. It reads nothing past the stream's end and writes
// nothing past the block's 65000 bytes: a token the stream cuts off ends the unpacking, and a
// run that would pass the block is cut at its end.
UnpackResult UnpackStream(std::span<const uint8_t> packed);

// ---- the palette animation ----------------------------------------------------------------
constexpr int kBannerColumns = 3067;
constexpr int kDisplayColumns = 47;
constexpr int kDotRows = 5;
constexpr uint8_t kFirstDotEntry = 1;      // entry 5 g + 1 + i: dot row i of display column g
constexpr uint8_t kEnteringEntry = 231;    // column 46, where the banner comes in
constexpr uint8_t kFirstFloorEntry = 248;  // the floor's six entries, 248 to 253
constexpr uint8_t kLastFloorEntry = 253;
constexpr int kTitleRows = 36;

// The banner, one byte a column: bit i set lights dot row i (row 0 on top). Column c of the
// banner (1 to 3067) is BannerColumns[c - 1].
extern const std::array<uint8_t, kBannerColumns> BannerColumns;
// The colour of a lit dot of each row: red, green, blue.
extern const std::array<std::array<uint8_t, 3>, kDotRows> LightColors;

// The palette each frame edits, and the one the last frame sent to the DAC.
extern kit::graphics::PaletteBlock WorkingPalette;
extern kit::graphics::PaletteBlock ShownPalette;
// The banner column of the current frame, 1 to 3067; 0 before the first frame.
extern uint16_t BannerColumn;

// n times: waits until the BIOS tick count (0040:006C) changes.
void WaitTicks(uint16_t n);
// Rotates entries first to last of WorkingPalette one place up: last's colour goes to first.
void RotatePalette(uint8_t first, uint8_t last);
// 64 steps: every component of WorkingPalette above 0 darkens by one, and the palette goes to
// the DAC in two halves, each after a retrace.
void FadeToBlack();

// The program's main body.
void Main();

}  // namespace programs::opaline

// The DAC's 256 colour entries: set one, read all, write a run, fade a range to black.
#pragma once

#include <array>
#include <cstdint>

namespace kit::graphics {

// 256 entries of red, green, blue, each 0 to 63; entry i at bytes 3i, 3i + 1, 3i + 2.
using PaletteBlock = std::array<uint8_t, 768>;

void SetColor(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void ReadPalette(PaletteBlock& block);
// Entries first, first + 1, ... (mod 256) from the count consecutive triples at source.
void SetPaletteBlock(const uint8_t* source, uint16_t first, uint16_t count);
// Entries first .. first + count - 1 fade from their values in palette to black in 64 steps,
// two retraces apart; the block is not changed.
void FadeOut(const PaletteBlock& palette, uint16_t first, uint16_t count);

}  // namespace kit::graphics

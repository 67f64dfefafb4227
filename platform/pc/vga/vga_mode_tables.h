// The video BIOS's tables: the register values of modes 03h and 13h and their colour tables.
//
// The register values are the standard ones of the IBM VGA (IBM VGA technical reference,
// "BIOS parameter table"; FreeVGA "Standard VGA modes"). The default 256-colour table is built
// from its known structure:
//   0-15    the 16 EGA colours (components 0, 21, 42, 63; brown has green 21)
//   16-31   16 greys rising from black to white
//   32-247  nine blocks of 24 hues: three intensities (63, 28, 16) times three saturations;
//           each block walks the colour circle blue, magenta, red, yellow, green, cyan in
//           steps of a quarter of the way between the block's low and high component
//   248-255 black
// Programs rely on the greys at 24 to 30 and on 12 light red, 14 yellow, 15 white.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

struct VgaModeTable {
    uint8_t mode = 0;
    uint8_t columns = 0;  // BIOS data area 004Ah
    uint8_t rows = 0;     // 0084h holds rows - 1
    uint8_t char_height = 0;
    uint8_t misc = 0;
    std::array<uint8_t, 5> seq{};
    std::array<uint8_t, 0x19> crtc{};
    std::array<uint8_t, 9> gc{};
    std::array<uint8_t, 0x15> ac{};
};

// The table of a BIOS mode, or null for a mode the BIOS does not offer.
const VgaModeTable* FindVgaMode(uint8_t mode);

using VgaPalette = std::array<std::array<uint8_t, 3>, 256>;
// The default colour table of mode 13h.
const VgaPalette& DefaultPalette256();
// The colour table of the text mode: the 64 colours of the EGA (bits 0-2 blue, green, red at
// two thirds, bits 3-5 at one third) in entries 0-63; the rest black.
const VgaPalette& TextPalette();

}  // namespace pc

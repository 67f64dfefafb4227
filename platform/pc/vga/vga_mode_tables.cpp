#include "platform/pc/vga/vga_mode_tables.h"

namespace pc {

namespace {

constexpr VgaModeTable kMode03{
    0x03,
    80,
    25,
    16,
    0x67,
    {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x5f, 0x4f, 0x50, 0x82, 0x55, 0x81, 0xbf, 0x1f, 0x00, 0x4f, 0x0d, 0x0e, 0x00,
     0x00, 0x00, 0x00, 0x9c, 0x8e, 0x8f, 0x28, 0x1f, 0x96, 0xb9, 0xa3, 0xff},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0e, 0x00, 0xff},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3a,
     0x3b, 0x3c, 0x3d, 0x3e, 0x3f, 0x0c, 0x00, 0x0f, 0x08, 0x00},
};

constexpr VgaModeTable kMode13{
    0x13,
    40,
    25,
    8,
    0x63,
    {0x03, 0x01, 0x0f, 0x00, 0x0e},
    {0x5f, 0x4f, 0x50, 0x82, 0x54, 0x80, 0xbf, 0x1f, 0x00, 0x41, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x9c, 0x8e, 0x8f, 0x28, 0x40, 0x96, 0xb9, 0xa3, 0xff},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0f, 0xff},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a,
     0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x41, 0x00, 0x0f, 0x00, 0x00},
};

// One step of a hue walk: a quarter k/4 of the way from low to high, halves rounded down.
uint8_t Step(int low, int high, int k) {
    return static_cast<uint8_t>(low + ((2 * (high - low) * k + 3) >> 3));
}

// The 24 hues of one block, from blue through magenta, red, yellow, green and cyan.
void HueBlock(VgaPalette& palette, int first, int low, int high) {
    for (int sextant = 0; sextant < 6; ++sextant) {
        for (int k = 0; k < 4; ++k) {
            const uint8_t up = Step(low, high, k);
            const uint8_t down = Step(low, high, 4 - k);
            const auto lo = static_cast<uint8_t>(low);
            const auto hi = static_cast<uint8_t>(high);
            std::array<uint8_t, 3> rgb{};
            switch (sextant) {
                case 0:
                    rgb = {up, lo, hi};
                    break;  // blue to magenta: red rises
                case 1:
                    rgb = {hi, lo, down};
                    break;  // magenta to red: blue falls
                case 2:
                    rgb = {hi, up, lo};
                    break;  // red to yellow: green rises
                case 3:
                    rgb = {down, hi, lo};
                    break;  // yellow to green: red falls
                case 4:
                    rgb = {lo, hi, up};
                    break;  // green to cyan: blue rises
                default:
                    rgb = {lo, down, hi};
                    break;  // cyan to blue: green falls
            }
            palette[first + sextant * 4 + k] = rgb;
        }
    }
}

VgaPalette MakeDefaultPalette256() {
    VgaPalette palette{};
    for (int i = 0; i < 16; ++i) {
        const uint8_t intense = (i & 8) ? 21 : 0;
        palette[i] = {static_cast<uint8_t>(((i & 4) ? 42 : 0) + intense),
                      static_cast<uint8_t>(((i & 2) ? 42 : 0) + intense),
                      static_cast<uint8_t>(((i & 1) ? 42 : 0) + intense)};
    }
    palette[6] = {42, 21, 0};  // brown, as the CGA monitor shows dark yellow
    static constexpr uint8_t kGreys[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                           28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) palette[16 + i] = {kGreys[i], kGreys[i], kGreys[i]};
    // Intensity (high component) and the low component of the three saturations.
    static constexpr int kBlocks[3][4] = {{63, 0, 31, 45}, {28, 0, 14, 20}, {16, 0, 8, 11}};
    int first = 32;
    for (const auto& block : kBlocks) {
        for (int s = 1; s <= 3; ++s) {
            HueBlock(palette, first, block[s], block[0]);
            first += 24;
        }
    }
    return palette;
}

VgaPalette MakeTextPalette() {
    VgaPalette palette{};
    for (int i = 0; i < 64; ++i) {
        palette[i] = {static_cast<uint8_t>(((i >> 2) & 1) * 42 + ((i >> 5) & 1) * 21),
                      static_cast<uint8_t>(((i >> 1) & 1) * 42 + ((i >> 4) & 1) * 21),
                      static_cast<uint8_t>((i & 1) * 42 + ((i >> 3) & 1) * 21)};
    }
    return palette;
}

}  // namespace

const VgaModeTable* FindVgaMode(uint8_t mode) {
    switch (mode) {
        case 0x03:
            return &kMode03;
        case 0x13:
            return &kMode13;
        default:
            return nullptr;
    }
}

const VgaPalette& DefaultPalette256() {
    static const VgaPalette kPalette = MakeDefaultPalette256();
    return kPalette;
}

const VgaPalette& TextPalette() {
    static const VgaPalette kPalette = MakeTextPalette();
    return kPalette;
}

}  // namespace pc

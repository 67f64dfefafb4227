// The video BIOS: mode sets, the default palette, the data area, the display combination
// code, and the text mode's picture.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "platform/pc/firmware/bios_data.h"
#include "platform/pc/vga/vga_font.h"
#include "tests/platform/vga/vga_test_util.h"

namespace {

using namespace vga_test;

// Each test builds its own pc::Machine, drives it through BIOS calls, ports and video memory, then
// checks the registers, data area, DAC or finished frame that result. The platform calls take no
// machine argument, so the machine has to exist before the first of them. DacEntry reads one
// palette entry by writing its index to 3C7h and taking red, green and blue from 3C9h. The braced
// list fixes that order, since its elements are evaluated left to right.
std::array<uint8_t, 3> DacEntry(uint8_t index) {
    platform::Out8(0x3c7, index);
    return {platform::In8(0x3c9), platform::In8(0x3c9), platform::In8(0x3c9)};
}

TEST(VideoBios, Mode13SetsTheStandardRegistersAndDataArea) {
    pc::Machine machine;
    platform::BiosSetVideoMode(0x13);
    EXPECT_EQ(platform::BiosGetVideoMode(), 0x13);
    platform::Out8(0x3ce, 0x05);
    EXPECT_EQ(platform::In8(0x3cf) & 0x03, 0);  // write mode 0
    platform::Out8(0x3ce, 0x08);
    EXPECT_EQ(platform::In8(0x3cf), 0xff);  // bit mask
    EXPECT_EQ(GetCrtc(0x0c), 0);
    EXPECT_EQ(GetCrtc(0x0d), 0);
    EXPECT_EQ(GetCrtc(0x09), 0x41);  // two scan lines per row, line compare bit 9
    // Line compare has ten bits in three registers: the low eight in 18h, bit 8 in bit 4 of 07h
    // (10h << 4 = 100h) and bit 9 in bit 6 of 09h (40h << 3 = 200h). At 3FFh it lies beyond the
    // last scan line, so the picture is not split.
    const int line_compare =
        GetCrtc(0x18) | (GetCrtc(0x07) & 0x10) << 4 | (GetCrtc(0x09) & 0x40) << 3;
    EXPECT_EQ(line_compare, 0x3ff);
    EXPECT_EQ(platform::PeekB(0x40, 0x49), 0x13);
    EXPECT_EQ(platform::PeekW(0x40, 0x4a), 40);
    EXPECT_EQ(platform::PeekW(0x40, 0x63), 0x3d4);
    // The data area holds the number of text rows less one, so 24 means 25 rows.
    EXPECT_EQ(platform::PeekB(0x40, 0x84), 24);
    // The chained picture is cleared.
    for (const uint16_t a : {uint16_t{0}, uint16_t{1}, uint16_t{31999}, uint16_t{63999}})
        EXPECT_EQ(platform::PeekB(0xa000, a), 0) << a;
}

TEST(VideoBios, DefaultPaletteHasTheStandardStructure) {
    pc::Machine machine;
    platform::BiosSetVideoMode(0x13);
    using Rgb3 = std::array<uint8_t, 3>;
    EXPECT_EQ(DacEntry(0), (Rgb3{0, 0, 0}));
    EXPECT_EQ(DacEntry(1), (Rgb3{0, 0, 42}));
    EXPECT_EQ(DacEntry(6), (Rgb3{42, 21, 0}));
    EXPECT_EQ(DacEntry(7), (Rgb3{42, 42, 42}));
    EXPECT_EQ(DacEntry(8), (Rgb3{21, 21, 21}));
    EXPECT_EQ(DacEntry(12), (Rgb3{63, 21, 21}));
    EXPECT_EQ(DacEntry(14), (Rgb3{63, 63, 21}));
    EXPECT_EQ(DacEntry(15), (Rgb3{63, 63, 63}));
    // 16-31: greys rising from black to white.
    EXPECT_EQ(DacEntry(16), (Rgb3{0, 0, 0}));
    EXPECT_EQ(DacEntry(31), (Rgb3{63, 63, 63}));
    // Starts at 17 because each grey is compared with the one before it; entry 16 is checked
    // above.
    for (int i = 17; i < 32; ++i) {
        const Rgb3 grey = DacEntry(static_cast<uint8_t>(i));
        EXPECT_EQ(grey[0], grey[1]);
        EXPECT_EQ(grey[1], grey[2]);
        EXPECT_GT(grey[0], DacEntry(static_cast<uint8_t>(i - 1))[0]) << i;
    }
    // Nine blocks of 24 hues starting at blue; every fourth entry a primary or secondary.
    const int highs[] = {63, 63, 63, 28, 28, 28, 16, 16, 16};
    // Each block mixes one high and one low level. Block 4 has 28 and 14, so its corner k = 2 is
    // entry 32 + 96 + 8 = 136 and must read {28, 14, 14}.
    const int lows[] = {0, 31, 45, 0, 14, 20, 0, 8, 11};
    for (int block = 0; block < 9; ++block) {
        const auto h = static_cast<uint8_t>(highs[block]);
        const auto l = static_cast<uint8_t>(lows[block]);
        const Rgb3 corners[6] = {{l, l, h}, {h, l, h}, {h, l, l}, {h, h, l}, {l, h, l}, {l, h, h}};
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(DacEntry(static_cast<uint8_t>(32 + 24 * block + 4 * k)), corners[k])
                << block << " " << k;
        }
    }
    // The three entries between the blue corner 32 and the magenta corner 36 raise red alone in
    // near-equal steps: 0, 16, 31, 47, 63.
    EXPECT_EQ(DacEntry(33), (Rgb3{16, 0, 63}));
    EXPECT_EQ(DacEntry(34), (Rgb3{31, 0, 63}));
    EXPECT_EQ(DacEntry(35), (Rgb3{47, 0, 63}));
    for (int i = 248; i < 256; ++i)
        EXPECT_EQ(DacEntry(static_cast<uint8_t>(i)), (Rgb3{0, 0, 0})) << i;
    std::set<Rgb3> distinct;
    for (int i = 32; i < 248; ++i) distinct.insert(DacEntry(static_cast<uint8_t>(i)));
    // 9 blocks of 24 give 216 entries, so this size means that no colour occurs twice among them.
    EXPECT_EQ(distinct.size(), 216u);
}

TEST(VideoBios, Mode03RestoresRegistersPaletteAndFont) {
    pc::Machine machine;
    SetModeYProgram();
    // Opens all four planes, so the fill also overwrites plane 2, where the text mode keeps its
    // font. Otherwise the glyph check below could pass on data that was there before.
    platform::Out16(0x3c4, 0x0f02);
    for (uint32_t a = 0; a < 0x10000; ++a) platform::PokeB(0xa000, static_cast<uint16_t>(a), 0xaa);
    platform::Out8(0x3c8, 7);
    // Turns entry 7 black, so reading 42, 42, 42 later shows that the mode set reloaded the
    // palette.
    for (int i = 0; i < 3; ++i) platform::Out8(0x3c9, 0);
    platform::BiosSetVideoMode(0x03);
    EXPECT_EQ(platform::BiosGetVideoMode(), 0x03);
    EXPECT_EQ(GetCrtc(0x09), 0x4f);
    EXPECT_EQ(GetCrtc(0x01), 0x4f);
    EXPECT_EQ(platform::In8(0x3cc), 0x67);
    EXPECT_EQ(DacEntry(7), (std::array<uint8_t, 3>{42, 42, 42}));
    EXPECT_EQ(platform::PeekW(0x40, 0x4a), 80);
    EXPECT_EQ(platform::PeekB(0x40, 0x84), 24);
    // A cleared text cell is a space (20h) with attribute 07h, not zero.
    EXPECT_EQ(platform::PeekW(0xb800, 0), 0x0720);
    const pc::VgaMemory& memory = machine.Vga().VideoMemory();
    const auto& font = pc::VgaFont();
    // Plane 2 gives each character 32 bytes while the font table packs 16, so 'A' (65) starts at
    // 2080 in the plane and at 1040 in the table.
    for (int row = 0; row < 16; ++row)
        EXPECT_EQ(memory.Plane(2, 'A' * 32 + row), font['A' * 16 + row]);
    EXPECT_EQ(machine.Vga().Timing().dot_hz, 28'322'000);
}

TEST(VideoBios, DisplayCombinationFollowsTheConfiguredAdapter) {
    struct Case {
        pc::DisplayAdapter display;
        uint8_t code;
        bool has_mode13;
    };
    const Case cases[] = {{pc::DisplayAdapter::kVga, 0x08, true},
                          {pc::DisplayAdapter::kMcga, 0x0b, true},
                          {pc::DisplayAdapter::kEga, 0x04, false},
                          {pc::DisplayAdapter::kNone, 0x00, false}};
    // The adapter is part of the configuration given to the constructor, so each case needs a new
    // machine.
    for (const Case& c : cases) {
        pc::MachineConfig config;
        config.display = c.display;
        pc::Machine machine(config);
        const platform::DisplayCombination dcc = platform::BiosReadDisplayCombination();
        EXPECT_EQ(dcc.al, 0x1a);
        EXPECT_EQ(dcc.bl, c.code);
        // Without a 256-colour mode the BIOS keeps the text mode.
        platform::BiosSetVideoMode(0x13);
        EXPECT_EQ(platform::BiosGetVideoMode(), c.has_mode13 ? 0x13 : 0x03) << int{c.code};
    }
}

TEST(VideoBios, TextModeShowsTheBufferInNineDotCells) {
    pc::Machine machine;
    platform::PokeW(0xb800, 0, 0x1f41);               // 'A', white on blue
    platform::PokeW(0xb800, 2, 0x1fc4);               // a horizontal line: joins in the 9th column
    // A row takes 160 bytes, so row 24, column 79 is at 3840 + 158 = 3998, the last word of the
    // page.
    platform::PokeW(0xb800, 160 * 24 + 158, 0x4e2a);  // '*' yellow on red, last cell
    const pc::Frame& frame = NextWholeFrame(machine);
    ASSERT_EQ(frame.width, 720);
    ASSERT_EQ(frame.height, 400);
    const auto& font = pc::VgaFont();
    const uint32_t white = Rgb(63, 63, 63), blue = Rgb(0, 0, 42), black = 0;
    struct Cell {
        int column, row;
        uint8_t code;
        uint32_t fg, bg;
    };
    const Cell cells[] = {{0, 0, 'A', white, blue},
                          {1, 0, 0xc4, white, blue},
                          {79, 24, '*', Rgb(63, 63, 21), Rgb(42, 0, 0)},
                          {2, 0, ' ', 0, black}};
    for (const Cell& c : cells) {
        for (int y = 0; y < 16; ++y) {
            const uint8_t bits = font[c.code * 16 + y];
            for (int x = 0; x < 9; ++x) {
                // Bit 7 is the leftmost dot. The ninth dot has no font bit: the line character
                // repeats its eighth dot there, and the other cells show background.
                const bool on = x < 8 ? (bits & (0x80 >> x)) != 0 : (c.code == 0xc4 && (bits & 1));
                EXPECT_EQ(frame.At(c.column * 9 + x, c.row * 16 + y), on ? c.fg : c.bg)
                    << int{c.code} << " at " << x << ", " << y;
            }
        }
    }
    // If glyph C4h were empty, its cell would be all background and the joining ninth column would
    // go untested.
    int lit = 0;
    for (int y = 0; y < 16; ++y) lit += __builtin_popcount(font[0xc4 * 16 + y]);
    EXPECT_GT(lit, 0);
}

}  // namespace

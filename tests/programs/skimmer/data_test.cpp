// SKIMMER.F14 as the build made it: remade byte for byte from its source, and what the lister
// needs of it: every glyph in bits 7 to 4, the letters and the French accented ones, the tab's
// and the line feed's signs, and line signs that join from cell to cell.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> Font() { return ReadFile(fs::path(KIT_BIN_DIR) / "SKIMMER.F14"); }

int GlyphPixels(const std::vector<uint8_t>& font, int code) {
    int pixels = 0;
    for (int r = 0; r < 14; ++r)
        pixels += __builtin_popcount(font[static_cast<size_t>(14 * code + r)]);
    return pixels;
}

std::vector<uint8_t> Glyph(const std::vector<uint8_t>& font, int code) {
    return {font.begin() + 14 * code, font.begin() + 14 * code + 14};
}

TEST(SkimmerFont, HasEveryGlyphInBits7To4) {
    const std::vector<uint8_t> font = Font();
    ASSERT_EQ(font.size(), 3584u);
    for (size_t i = 0; i < font.size(); ++i) EXPECT_EQ(font[i] & 0x0f, 0) << "byte " << i;
    EXPECT_EQ(GlyphPixels(font, ' '), 0);
    EXPECT_EQ(GlyphPixels(font, 0), 0);
    for (int code = 1; code < 256; ++code) {
        if (code == ' ' || code == 0xff) continue;
        EXPECT_GT(GlyphPixels(font, code), 0) << "glyph " << code;
    }
}

TEST(SkimmerFont, TabAndLineFeedSignsAndAccentedLettersAreDistinct) {
    const std::vector<uint8_t> font = Font();
    ASSERT_EQ(font.size(), 3584u);
    EXPECT_NE(Glyph(font, 9), Glyph(font, 10));
    EXPECT_GE(GlyphPixels(font, 9), 8);
    EXPECT_GE(GlyphPixels(font, 10), 8);
    const std::vector<std::pair<int, int>> accented = {
        {0x82, 'e'}, {0x8a, 'e'}, {0x88, 'e'}, {0x89, 'e'}, {0x85, 'a'},
        {0x83, 'a'}, {0x87, 'c'}, {0x8c, 'i'}, {0x8b, 'i'}, {0x93, 'o'},
        {0x96, 'u'}, {0x97, 'u'}, {0x81, 'u'}, {0x90, 'E'}, {0x80, 'C'}};
    for (const auto& [code, plain] : accented) {
        EXPECT_NE(Glyph(font, code), Glyph(font, plain)) << code;
    }
    // The acute and the grave accents differ.
    EXPECT_NE(Glyph(font, 0x82), Glyph(font, 0x8a));
}

// A vertical line sign fills its column from the top row to the bottom one, a horizontal one
// its rows from the left column to the right one, so that they join in the next cell.
TEST(SkimmerFont, LineSignsJoinAcrossCells) {
    const std::vector<uint8_t> font = Font();
    ASSERT_EQ(font.size(), 3584u);
    for (const int code : {0xb3, 0xba, 0xc5, 0xce, 0xdb}) {
        EXPECT_NE(font[static_cast<size_t>(14 * code)], 0) << code;
        EXPECT_NE(font[static_cast<size_t>(14 * code + 13)], 0) << code;
    }
    for (const int code : {0xc4, 0xcd, 0xc5, 0xdb}) {
        bool joined = false;
        for (int r = 0; r < 14; ++r) {
            joined |= (font[static_cast<size_t>(14 * code + r)] & 0x90) == 0x90;
        }
        EXPECT_TRUE(joined) << code;
    }
}

TEST(SkimmerFont, IsRemadeByteForByteFromItsSource) {
    const test_support::ScratchDir scratch;
    const fs::path out = scratch / "SKIMMER.F14";
    const std::string command = std::string(KIT_TOOLS_DIR) + "/make_font " + KIT_SOURCE_DIR +
                                "/data/skimmer/skimmer_font.txt " + out.string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(ReadFile(out), Font());
}

}  // namespace

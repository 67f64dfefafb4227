// TAPESTRY's data: the scroll text table, TAPESTRY.F14 and TAPESTRY.DGT as the build made them,
// checked against their sources and against what the program needs of them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "programs/tapestry/scroll_text.h"
#include "tests/programs/sample_checks.h"
#include "tests/support/scratch.h"

namespace {

using programs::tapestry::ScrollText;

// Compares the three built artefacts with the text they came from and with the layouts the drawing
// code relies on. The scroll table is compiled in, while the font and the sample are read from the
// build directory. Source lines arrive as UTF-8 and table bytes as code page 437, so the text test
// decodes the table through the accent map before comparing. The last test reruns the two tools
// into a scratch directory and compares the bytes. Each test loads its own data, so their order
// doesn't matter.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Line ends are stripped, so a final newline adds no extra entry. A file that can't be opened
// gives an empty list, which the callers' assertions then catch.
std::vector<std::string> SourceLines() {
    std::ifstream in(std::filesystem::path(KIT_SOURCE_DIR) / "data/tapestry/scroll_text.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The code page 437 codes of the text's non-ASCII letters, with their UTF-8 form.
const std::map<uint8_t, std::string>& Accents() {
    static const std::map<uint8_t, std::string> accents = {
        {0x82, "é"}, {0x8a, "è"}, {0x88, "ê"}, {0x85, "à"}, {0x83, "â"}, {0x87, "ç"},
        {0x8c, "î"}, {0x96, "û"}, {0xe6, "µ"}, {0x90, "É"}, {0x93, "ô"}};
    return accents;
}

// Characters start at index 1, because byte 0 holds the line's length.
bool Blank(const programs::tapestry::ScrollLine& line) {
    for (int c = 1; c <= programs::tapestry::kScrollColumns; ++c) {
        if (line[static_cast<size_t>(c)] != ' ') return false;
    }
    return true;
}

TEST(ScrollText, Holds343LinesOf45CharactersWith202Blank) {
    int blank = 0;
    for (const auto& line : ScrollText) {
        EXPECT_EQ(line[0], 45);
        if (Blank(line)) ++blank;
    }
    EXPECT_EQ(blank, 202);
    EXPECT_TRUE(Blank(ScrollText[342]));
    EXPECT_FALSE(Blank(ScrollText[0]));
}

TEST(ScrollText, IsTheSourceTextInCodePage437) {
    const std::vector<std::string> source = SourceLines();
    // Must stop here on a mismatch: the loop below indexes the table by source line.
    ASSERT_EQ(source.size(), 343u);
    std::map<uint8_t, int> used;
    for (size_t i = 0; i < source.size(); ++i) {
        std::string decoded;
        for (int c = 1; c <= programs::tapestry::kScrollColumns; ++c) {
            const uint8_t code = ScrollText[i][static_cast<size_t>(c)];
            // Codes 20h to 7Eh are the same single byte in UTF-8, so they need no lookup.
            if (code >= 0x20 && code < 0x7f) {
                decoded += static_cast<char>(code);
            } else {
                // An unlisted code ends the test here, before at() would throw on it.
                ASSERT_TRUE(Accents().count(code)) << "line " << i + 1 << ": code " << int{code};
                decoded += Accents().at(code);
                ++used[code];
            }
        }
        // Table lines are padded to 45 columns. A four-letter source line decodes with 41 trailing
        // spaces, which are dropped until the byte lengths agree; spaces the source itself ends
        // with stay.
        std::string expected = source[i];
        while (decoded.size() > expected.size() && decoded.back() == ' ') decoded.pop_back();
        EXPECT_EQ(decoded, expected) << "line " << i + 1;
    }
    // É and ô may occur but aren't required.
    for (const uint8_t code :
         std::vector<uint8_t>{0x82, 0x8a, 0x88, 0x85, 0x83, 0x87, 0x8c, 0x96, 0xe6}) {
        EXPECT_GT(used[code], 0) << Accents().at(code);
    }
}

// The credits give the code to the group whose program it is.
TEST(ScrollText, CreditsTheCodeToZephyria) {
    const std::vector<std::string> source = SourceLines();
    const auto code = std::find_if(source.begin(), source.end(), [](const std::string& line) {
        // The npos test comes first because substr would throw on a blank line.
        return line.find_first_not_of(' ') != std::string::npos &&
               line.substr(line.find_first_not_of(' ')) == "Code";
    });
    ASSERT_NE(code, source.end());
    // The heading could be the last line, so this guards the dereference below.
    ASSERT_NE(code + 1, source.end());
    EXPECT_NE((code + 1)->find("le groupe ZEPHYRIA"), std::string::npos) << *(code + 1);
}

TEST(TapestryFont, HasEveryGlyphInBits6To0) {
    const std::vector<uint8_t> font = ReadFile(std::filesystem::path(KIT_BIN_DIR) / "TAPESTRY.F14");
    // 256 glyphs of 14 rows, one byte a row: glyph 'A' (65) fills bytes 910 to 923.
    ASSERT_EQ(font.size(), 3584u);
    // The scroller's eighth pixel column is blank, so a set bit 7 would never be seen.
    for (const uint8_t row : font) EXPECT_EQ(row & 0x80, 0);
    auto glyph_pixels = [&font](int code) {
        int pixels = 0;
        for (int r = 0; r < 14; ++r)
            pixels += __builtin_popcount(font[static_cast<size_t>(14 * code + r)]);
        return pixels;
    };
    EXPECT_EQ(glyph_pixels(' '), 0);
    for (int code = '!'; code <= '~'; ++code) EXPECT_GT(glyph_pixels(code), 0) << code;
    // The accented letters differ from their plain ones.
    const std::vector<std::pair<int, int>> accented = {
        {0x82, 'e'}, {0x8a, 'e'}, {0x88, 'e'}, {0x85, 'a'}, {0x83, 'a'}, {0x87, 'c'},
        {0x8c, 'i'}, {0x96, 'u'}, {0x90, 'E'}, {0x93, 'o'}, {0xe6, 'u'}};
    for (const auto& [code, plain] : accented) {
        // Guards against an empty glyph, which would also pass the difference check below.
        EXPECT_GT(glyph_pixels(code), 0) << code;
        EXPECT_NE(std::vector(font.begin() + 14 * code, font.begin() + 14 * code + 14),
                  std::vector(font.begin() + 14 * plain, font.begin() + 14 * plain + 14))
            << code;
    }
}

TEST(TapestrySample, IsALoopThatUsesMuchOfTheRange) {
    const std::vector<uint8_t> sample =
        ReadFile(std::filesystem::path(KIT_BIN_DIR) / "TAPESTRY.DGT");
    program_test::ExpectSeamlessLoopOverTheRange(sample);
    // The level bars see the sound: a frame's byte falls in many different bar positions.
    std::map<int, int> offsets;
    // At 11 048 bytes a second, 184 bytes last about a sixtieth of a second. Dividing by 10, as
    // the bars do, leaves 26 possible positions, 0 to 25.
    for (size_t i = 0; i < sample.size(); i += 184) ++offsets[sample[i] / 10];
    EXPECT_GE(offsets.size(), 15u);
}

// The data files are made from their sources, the same bytes every time.
TEST(TapestryData, IsRemadeByteForByteFromItsSources) {
    const std::filesystem::path tools = TAPESTRY_TOOLS_DIR;
    const std::filesystem::path data = std::filesystem::path(KIT_SOURCE_DIR) / "data/tapestry";
    const test_support::ScratchDir out;
    const std::vector<std::tuple<std::string, std::string, std::string>> runs = {
        {"make_font", "tapestry_font.txt", "TAPESTRY.F14"},
        {"make_sample", "tapestry_music.txt", "TAPESTRY.DGT"}};
    for (const auto& [tool, source, file] : runs) {
        const std::string command =
            (tools / tool).string() + " " + (data / source).string() + " " + (out / file).string();
        // A failed tool stops the test before its output is compared.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_EQ(ReadFile(out / file), ReadFile(std::filesystem::path(KIT_BIN_DIR) / file))
            << file;
    }
}

}  // namespace

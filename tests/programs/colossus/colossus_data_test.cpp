// Colossus's data as the build made it: the font sheet and its glyph table against the glyph
// source, the message against its source, the loop, and all of it remade byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "programs/colossus/colossus.h"
#include "tests/programs/sample_checks.h"
#include "tests/support/scratch.h"

namespace {

namespace col = programs::colossus;
namespace fs = std::filesystem;

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const fs::path kData = fs::path(KIT_SOURCE_DIR) / "data/colossus";

// The glyph source's cells of every code: 16 rows of '#', '+' and '.'.
std::vector<std::vector<std::string>> SourceGlyphs() {
    std::ifstream in(kData / "colossus_font.txt");
    std::vector<std::vector<std::string>> glyphs;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line.rfind("# ", 0) == 0) continue;
        if (line.rfind("glyph ", 0) == 0) {
            glyphs.emplace_back();
        } else {
            glyphs.back().push_back(line);
        }
    }
    return glyphs;
}

TEST(ColossusFontSheet, EveryGlyphLiesAtItsTablePlaceWithTheRampOnItsBody) {
    const std::vector<uint8_t> sheet = ReadFile(fs::path(KIT_BIN_DIR) / "COLIMG.RAW");
    ASSERT_EQ(sheet.size(), 64768u);
    const auto glyphs = SourceGlyphs();
    ASSERT_EQ(glyphs.size(), 179u);
    std::vector<int> owner(64000, 0);
    int ramp_pixels = 0;
    for (int code = 1; code <= col::kGlyphCount; ++code) {
        SCOPED_TRACE(code);
        const col::GlyphPlace place = col::GlyphTable[static_cast<size_t>(code - 1)];
        const int width = col::GlyphWidth(static_cast<uint8_t>(code));
        ASSERT_LE(place.X + width, 320);
        ASSERT_LE(place.Y + 16, 200);
        const auto& rows = glyphs[static_cast<size_t>(code - 1)];
        ASSERT_EQ(rows.size(), 16u);
        for (int y = 0; y < 16; ++y) {
            ASSERT_EQ(static_cast<int>(rows[static_cast<size_t>(y)].size()), width);
            for (int x = 0; x < width; ++x) {
                const size_t at = static_cast<size_t>((place.Y + y) * 320 + place.X + x);
                EXPECT_EQ(owner[at], 0) << "glyphs overlap";
                owner[at] = code;
                const char cell = rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
                const uint8_t pixel = sheet[at];
                if (cell == '#') {
                    // The body's ramp entry follows its row band, so the highlight shows on it.
                    EXPECT_EQ(pixel, 241 + std::clamp(y - 2, 0, 11));
                    ++ramp_pixels;
                } else {
                    EXPECT_TRUE(pixel < 241 || pixel > 252) << "only the body uses the ramp";
                }
                if (cell == '+') {
                    EXPECT_NE(pixel, 0);
                }
            }
        }
    }
    EXPECT_GT(ramp_pixels, 179 * 20);
    // Outside the glyphs the sheet is colour 0, which the transparent copies leave out.
    for (size_t i = 0; i < 64000; ++i) {
        if (owner[i] == 0) {
            ASSERT_EQ(sheet[i], 0) << i;
        }
    }
    // The palette: the ramp as the scroller writes it, entry 0 black.
    for (int e = 241; e <= 252; ++e) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(sheet[static_cast<size_t>(64000 + 3 * e + c)],
                      col::RampColors[static_cast<size_t>(e - 241)][static_cast<size_t>(c)]);
        }
    }
    for (int c = 0; c < 3; ++c) EXPECT_EQ(sheet[static_cast<size_t>(64000 + c)], 0);
}

TEST(ColossusMessage, Has1083CodesUsingEveryGlyph) {
    std::set<int> used(col::ScrollMessage.begin(), col::ScrollMessage.end());
    EXPECT_EQ(used.size(), 179u);
    EXPECT_EQ(*used.begin(), 1);
    EXPECT_EQ(*used.rbegin(), 179);
    // Written for its positions: a glyph ends each phase and the sample starts on a glyph, the
    // first and last glyphs are not blank (code 1 is the space).
    for (const int position : {1, 711, 1083}) {
        EXPECT_NE(col::ScrollMessage[static_cast<size_t>(position - 1)], 1) << position;
    }
    // Each phase has a 16- and an 18-column glyph.
    for (const auto& [from, to] : std::vector<std::pair<int, int>>{
             {1, 651}, {652, 775}, {776, 955}, {956, 967}, {968, 1083}}) {
        bool narrow = false, wide = false;
        for (int p = from; p <= to; ++p) {
            const uint8_t code = col::ScrollMessage[static_cast<size_t>(p - 1)];
            (col::GlyphWidth(code) == 18 ? wide : narrow) = true;
        }
        EXPECT_TRUE(narrow && wide) << from << " to " << to;
    }
}

TEST(ColossusSample, IsALoopWithoutAClickThatUsesTheRange) {
    program_test::ExpectSeamlessLoopOverTheRange(ReadFile(fs::path(KIT_BIN_DIR) / "COLOSSUS.DGT"));
}

TEST(ColossusData, IsRemadeByteForByteFromItsSources) {
    const fs::path tools = COLOSSUS_TOOLS_DIR;
    const test_support::ScratchDir out;
    const std::string font = (kData / "colossus_font.txt").string();
    const std::string colours = (kData / "font_colours.txt").string();
    const std::vector<std::pair<std::string, fs::path>> runs = {
        {(tools / "make_font_sheet").string() + " " + font + " " + colours + " " +
             (out / "COLIMG.RAW").string(),
         "COLIMG.RAW"},
        {(tools / "make_colossus_sample").string() + " " + (kData / "colossus_music.txt").string() +
             " " + (out / "COLOSSUS.DGT").string(),
         "COLOSSUS.DGT"},
    };
    for (const auto& [command, file] : runs) {
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_EQ(ReadFile(out / file), ReadFile(fs::path(KIT_BIN_DIR) / file)) << file;
    }
    // A message that misses its positions is refused.
    std::ofstream(out / "short.txt") << "|2|AB\n";
    const std::string refused = (tools / "make_message").string() + " " +
                                (out / "short.txt").string() + " " + font + " " +
                                (out / "m.cpp").string() + " 2>/dev/null";
    EXPECT_NE(std::system(refused.c_str()), 0);
}

}  // namespace

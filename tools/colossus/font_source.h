// Colossus's big font as its source (data/colossus/colossus_font.txt) gives it: 179 glyphs, each
// with its code, its name (the character the message writes for it) and its 16 rows of cells,
// and the glyph's place in the font sheet. The sheet's tool and the message's tool both read it
// here, so the glyph codes and places have one definition.
#pragma once

#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace colossus_tools {

constexpr int kGlyphs = 179;
constexpr int kLastNarrowCode = 135;  // codes 1 to 135 are 16 columns wide, 136 to 179 18
constexpr int kGlyphRows = 16;
constexpr int kSheetWidth = 320;
constexpr int kSheetHeight = 200;
constexpr int kTitleFaceTop = 112;  // the first row of the 18-column glyphs in the sheet

inline int GlyphWidth(int code) { return code > kLastNarrowCode ? 18 : 16; }

struct Glyph {
    int code = 0;
    std::string name;               // UTF-8: "A", "{A}", "é", "space"
    std::vector<std::string> rows;  // '#' body, '+' soft edge, '.' empty
};

// Where a glyph's top-left pixel lies in the sheet: the 16-column glyphs 20 to a row from the
// top, the 18-column ones 17 to a row from kTitleFaceTop.
struct Place {
    uint16_t x = 0;
    uint16_t y = 0;
};
inline Place PlaceOf(int code) {
    if (code <= kLastNarrowCode) {
        const int i = code - 1;
        return {static_cast<uint16_t>(16 * (i % 20)), static_cast<uint16_t>(16 * (i / 20))};
    }
    const int i = code - kLastNarrowCode - 1;
    return {static_cast<uint16_t>(18 * (i % 17)),
            static_cast<uint16_t>(kTitleFaceTop + 16 * (i / 17))};
}

inline bool FontError(const std::string& message) {
    std::cerr << "colossus font: " << message << "\n";
    return false;
}

// Reads the glyph source; every code from 1 to 179 once, in order, each with 16 rows of its
// width made of '#', '+' and '.', and no name twice.
inline bool ReadFont(const char* path, std::vector<Glyph>& glyphs) {
    std::ifstream in(path);
    if (!in) return FontError(std::string("cannot read ") + path);
    std::string line;
    int line_number = 0;
    while (std::getline(in, line)) {
        ++line_number;
        if (line.empty() || line.rfind("# ", 0) == 0) continue;  // rows never hold a space
        const std::string where = std::string(path) + ":" + std::to_string(line_number) + ": ";
        if (line.rfind("glyph ", 0) == 0) {
            Glyph glyph;
            const size_t space = line.find(' ', 6);
            if (space == std::string::npos) return FontError(where + "glyph CODE NAME");
            glyph.code = std::stoi(line.substr(6, space - 6));
            glyph.name = line.substr(space + 1);
            if (glyph.code != static_cast<int>(glyphs.size()) + 1) {
                return FontError(where + "glyph " + std::to_string(glyphs.size() + 1) +
                                 " expected");
            }
            for (const Glyph& other : glyphs) {
                if (other.name == glyph.name) return FontError(where + "a second " + glyph.name);
            }
            glyphs.push_back(glyph);
            continue;
        }
        if (glyphs.empty()) return FontError(where + "a row before the first glyph");
        Glyph& glyph = glyphs.back();
        if (static_cast<int>(line.size()) != GlyphWidth(glyph.code) ||
            line.find_first_not_of("#+.") != std::string::npos) {
            return FontError(where + "a row of " + std::to_string(GlyphWidth(glyph.code)) +
                             " of '#', '+' and '.'");
        }
        if (static_cast<int>(glyph.rows.size()) == kGlyphRows) {
            return FontError(where + "more than 16 rows");
        }
        glyph.rows.push_back(line);
    }
    if (static_cast<int>(glyphs.size()) != kGlyphs) return FontError("179 glyphs expected");
    for (const Glyph& glyph : glyphs) {
        if (static_cast<int>(glyph.rows.size()) != kGlyphRows) {
            return FontError("glyph " + std::to_string(glyph.code) + " has not 16 rows");
        }
    }
    return true;
}

}  // namespace colossus_tools

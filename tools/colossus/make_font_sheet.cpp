// Paints Colossus's font sheet COLIMG.RAW from the glyph source and its colours, or writes the
// glyph table that goes with it; the places of both come from font_source.h, so the two agree.
//
// Usage: make_font_sheet FONT COLOURS OUTPUT.RAW
//        make_font_sheet --glyph-table FONT COLOURS OUTPUT.cpp
//
// COLIMG.RAW is 320 x 200 pixels, one palette entry each, row by row, then the palette block
// (256 entries of red, green, blue, 0 to 63): 64768 bytes. Everything outside the glyphs' paint
// is colour 0. A glyph's body ('#') takes the ramp entry of its row band, so that the palette
// animation's highlight runs over the letters: rows 0 to 2 entry 241, row r entry 239 + r up to
// row 13, rows 13 to 15 entry 252. A soft edge ('+') takes the soft entry, and an empty cell
// below and right of a body cell the shadow entry.
#include <array>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/colossus/font_source.h"

namespace {

using colossus_tools::Glyph;

constexpr int kFirstRampEntry = 241;
constexpr int kRampEntries = 12;

struct Colours {
    std::array<uint8_t, 768> palette{};
    int soft = -1;
    int shadow = -1;
    int ramp_set = 0;
};

bool Fail(const std::string& message) {
    std::cerr << "make_font_sheet: " << message << "\n";
    return false;
}

// Lines "ramp ENTRY R G B" (entries 241 to 252, all of them), "soft ENTRY R G B", "shadow ENTRY
// R G B" and "colour ENTRY R G B" (an entry the glyphs do not use); '#' starts a comment.
bool ReadColours(const char* path, Colours& colours) {
    std::ifstream in(path);
    if (!in) return Fail(std::string("cannot read ") + path);
    std::string line;
    while (std::getline(in, line)) {
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string kind;
        if (!(words >> kind)) continue;
        int entry = -1, red = -1, green = -1, blue = -1;
        if (!(words >> entry >> red >> green >> blue) || entry < 0 || entry > 255 || red < 0 ||
            red > 63 || green < 0 || green > 63 || blue < 0 || blue > 63) {
            return Fail("bad colour line: " + line);
        }
        const bool in_ramp = entry >= kFirstRampEntry && entry < kFirstRampEntry + kRampEntries;
        if ((kind == "ramp") != in_ramp) return Fail("ramp entries are 241 to 252: " + line);
        if (entry == 255 && kind != "colour") return Fail("the glyphs cannot use entry 255");
        if (kind == "ramp") {
            ++colours.ramp_set;
        } else if (kind == "soft") {
            colours.soft = entry;
        } else if (kind == "shadow") {
            colours.shadow = entry;
        } else if (kind != "colour") {
            return Fail("unknown colour kind " + kind);
        }
        colours.palette[static_cast<size_t>(3 * entry)] = static_cast<uint8_t>(red);
        colours.palette[static_cast<size_t>(3 * entry + 1)] = static_cast<uint8_t>(green);
        colours.palette[static_cast<size_t>(3 * entry + 2)] = static_cast<uint8_t>(blue);
    }
    if (colours.ramp_set != kRampEntries || colours.soft < 1 || colours.shadow < 1) {
        return Fail("the colours need the 12 ramp entries, soft and shadow (not entry 0)");
    }
    return true;
}

int RampEntryOfRow(int row) {
    const int band = row < 2 ? 0 : row - 2 > kRampEntries - 1 ? kRampEntries - 1 : row - 2;
    return kFirstRampEntry + band;
}

std::vector<uint8_t> PaintSheet(const std::vector<Glyph>& glyphs, const Colours& colours) {
    std::vector<uint8_t> sheet(colossus_tools::kSheetWidth * colossus_tools::kSheetHeight, 0);
    for (const Glyph& glyph : glyphs) {
        const colossus_tools::Place place = colossus_tools::PlaceOf(glyph.code);
        const int width = colossus_tools::GlyphWidth(glyph.code);
        const auto cell = [&glyph](int x, int y) {
            return x < 0 || y < 0 ? '.'
                                  : glyph.rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
        };
        for (int y = 0; y < colossus_tools::kGlyphRows; ++y) {
            for (int x = 0; x < width; ++x) {
                int colour = 0;
                if (cell(x, y) == '#') {
                    colour = RampEntryOfRow(y);
                } else if (cell(x, y) == '+') {
                    colour = colours.soft;
                } else if (cell(x - 1, y - 1) == '#') {
                    colour = colours.shadow;
                }
                sheet[static_cast<size_t>((place.y + y) * colossus_tools::kSheetWidth + place.x +
                                          x)] = static_cast<uint8_t>(colour);
            }
        }
    }
    return sheet;
}

bool WriteSheet(const char* path, const std::vector<uint8_t>& sheet, const Colours& colours) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(sheet.data()),
              static_cast<std::streamsize>(sheet.size()));
    out.write(reinterpret_cast<const char*>(colours.palette.data()),
              static_cast<std::streamsize>(colours.palette.size()));
    return out ? true : Fail(std::string("cannot write ") + path);
}

bool WriteGlyphTable(const char* path, const std::vector<Glyph>& glyphs) {
    std::ofstream out(path);
    out << "// Made by tools/colossus/make_font_sheet from data/colossus/colossus_font.txt: the\n"
           "// place of every glyph in COLIMG.RAW, made with the sheet itself.\n"
           "#include \"programs/colossus/colossus.h\"\n\n"
           "namespace programs::colossus {\n\n"
           "const std::array<GlyphPlace, kGlyphCount> GlyphTable = {{\n";
    for (const Glyph& glyph : glyphs) {
        const colossus_tools::Place place = colossus_tools::PlaceOf(glyph.code);
        out << "    {" << place.x << ", " << place.y << "},  // " << glyph.code << " " << glyph.name
            << "\n";
    }
    out << "}};\n\n}  // namespace programs::colossus\n";
    return out ? true : Fail(std::string("cannot write ") + path);
}

}  // namespace

int main(int argc, char** argv) {
    const bool table = argc == 5 && std::string(argv[1]) == "--glyph-table";
    if (argc != 4 && !table) {
        std::cerr << "usage: make_font_sheet [--glyph-table] FONT COLOURS OUTPUT\n";
        return 2;
    }
    const int first = table ? 2 : 1;
    std::vector<Glyph> glyphs;
    Colours colours;
    if (!colossus_tools::ReadFont(argv[first], glyphs) || !ReadColours(argv[first + 1], colours)) {
        return 1;
    }
    if (table) return WriteGlyphTable(argv[first + 2], glyphs) ? 0 : 1;
    return WriteSheet(argv[first + 2], PaintSheet(glyphs, colours), colours) ? 0 : 1;
}

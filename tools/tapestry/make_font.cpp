// Builds an F14 font file (256 glyphs of 14 rows, one byte a row, bit 7 the leftmost pixel,
// exactly 3584 bytes) from its glyph source: data/tapestry/tapestry_font.txt for TAPESTRY.F14.
//
// Usage: make_font SOURCE OUTPUT
//
// The source holds, for every code 00h to FFh, a line "glyph XX" (the code in hex) followed by
// 14 rows of 8 characters, '#' for a set pixel and '.' for a clear one. Lines starting with '#'
// before a glyph and empty lines are comments.
#include <array>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>

namespace {

constexpr int kGlyphs = 256;
constexpr int kRows = 14;

bool Fail(int line_number, const std::string& message) {
    std::cerr << "make_font: line " << line_number << ": " << message << "\n";
    return false;
}

bool ReadGlyphs(std::istream& in, std::array<uint8_t, kGlyphs * kRows>& font) {
    std::array<bool, kGlyphs> seen{};
    std::string line;
    int line_number = 0;
    int code = -1;
    int row = kRows;
    while (std::getline(in, line)) {
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (row < kRows) {
            if (line.size() != 8 || line.find_first_not_of(".#") != std::string::npos) {
                return Fail(line_number, "a glyph row is 8 characters of '.' and '#'");
            }
            uint8_t bits = 0;
            for (int b = 0; b < 8; ++b) {
                if (line[static_cast<size_t>(b)] == '#')
                    bits = static_cast<uint8_t>(bits | (0x80 >> b));
            }
            font[static_cast<size_t>(code * kRows + row)] = bits;
            ++row;
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("glyph ", 0) != 0 || line.size() != 8) {
            return Fail(line_number, "expected \"glyph XX\"");
        }
        size_t used = 0;
        code = std::stoi(line.substr(6), &used, 16);
        if (used != 2 || code < 0 || code >= kGlyphs || seen[static_cast<size_t>(code)]) {
            return Fail(line_number, "a glyph code is two hex digits, each code once");
        }
        seen[static_cast<size_t>(code)] = true;
        row = 0;
    }
    if (row < kRows) return Fail(line_number, "the last glyph is cut short");
    for (int c = 0; c < kGlyphs; ++c) {
        if (!seen[static_cast<size_t>(c)])
            return Fail(line_number, "glyph " + std::to_string(c) + " is missing");
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_font SOURCE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "make_font: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::array<uint8_t, kGlyphs * kRows> font{};
    try {
        if (!ReadGlyphs(in, font)) return 1;
    } catch (const std::exception&) {
        std::cerr << "make_font: a glyph code is not hex\n";
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(font.data()),
              static_cast<std::streamsize>(font.size()));
    if (!out) {
        std::cerr << "make_font: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}

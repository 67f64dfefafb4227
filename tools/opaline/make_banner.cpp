// Turns Opaline's banner text (data/opaline/banner.txt) set in its five-row dot font
// (data/opaline/banner_font.txt) into the C++ table BannerColumns: 3067 columns of one byte,
// bit i set when dot row i (row 0 on top) of the column is lit. Every character is its glyph's
// columns and one blank column; the table ends in blank columns.
//
// Usage: make_banner FONT TEXT OUTPUT.cpp
#include <array>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/opaline/byte_table.h"

namespace {

// Converts text to dot columns by looking up each character in a font read from a text file, and
// writes the result as C++ source. ReadFont and ReadText turn the two inputs into a map of glyphs
// and one long string; main joins them and pads the table to its fixed length. Errors in the
// inputs surface before the output is opened, so a failed run leaves an existing table as it was.
// The generated array takes its size from the program's own header, so the length here has to
// agree with it.
constexpr size_t kBannerColumns = 3067;
constexpr size_t kDisplayColumns = 47;  // the blank the text leaves at least at its end
constexpr int kRows = 5;
constexpr const char* kPause = "   ";  // an empty line of the text

using Glyph = std::vector<uint8_t>;  // its columns

std::map<char, Glyph> ReadFont(const char* path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error(std::string("cannot read ") + path);
    std::map<char, Glyph> font;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("glyph ", 0) != 0) {
            throw std::runtime_error("line " + std::to_string(number) + ": expected `glyph C`");
        }
        const std::string name = line.substr(6);
        // The word `space` stands for the blank, which could hardly be seen in the file. A zero
        // character marks a name that is not valid.
        const char c = name == "space" ? ' ' : (name.size() == 1 ? name[0] : '\0');
        if (c == '\0' || font.count(c) != 0) {
            throw std::runtime_error("line " + std::to_string(number) + ": bad or second glyph");
        }
        Glyph glyph;
        for (int row = 0; row < kRows; ++row) {
            ++number;
            // Rows are read here without the comment test above, because a hash at the start of a
            // row is a lit dot.
            if (!std::getline(in, line)) throw std::runtime_error("a glyph needs five rows");
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // The first row sets the glyph's width, and the other four have to match it.
            if (row == 0) glyph.assign(line.size(), 0);
            if (line.empty() || line.size() != glyph.size()) {
                throw std::runtime_error("line " + std::to_string(number) +
                                         ": the rows of a glyph have one width");
            }
            for (size_t x = 0; x < line.size(); ++x) {
                if (line[x] == '#') {
                    // Each text row adds one bit to the columns it lights: a column lit only in
                    // rows 0 and 4 becomes 0x01 | 0x10 = 0x11.
                    glyph[x] = static_cast<uint8_t>(glyph[x] | 1u << row);
                } else if (line[x] != '.') {
                    throw std::runtime_error("line " + std::to_string(number) + ": `#` or `.`");
                }
            }
        }
        font[c] = glyph;
    }
    return font;
}

// Joins the lines with single spaces, or with a pause where empty lines stood between them: `AB`,
// an empty line and `CD` give `AB   CD`.
std::string ReadText(const char* path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error(std::string("cannot read ") + path);
    std::string text, line;
    bool pause = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '#') continue;
        if (line.empty()) {
            // Only notes the pause, so several empty lines count as one, and those before the
            // first or after the last line of text add nothing.
            pause = !text.empty();
            continue;
        }
        if (!text.empty()) text += pause ? kPause : " ";
        text += line;
        pause = false;
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: make_banner FONT TEXT OUTPUT.cpp\n";
        return 2;
    }
    std::vector<uint8_t> columns;
    try {
        const std::map<char, Glyph> font = ReadFont(argv[1]);
        const std::string text = ReadText(argv[2]);
        for (const char raw : text) {
            // Text in lower case uses the capitals' glyphs. The cast is needed because
            // std::toupper is undefined for negative values, which a plain char can hold.
            const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(raw)));
            const auto it = font.find(c);
            if (it == font.end())
                throw std::runtime_error(std::string("no glyph for `") + raw + "`");
            columns.insert(columns.end(), it->second.begin(), it->second.end());
            columns.push_back(0);
        }
        // The text may take 3067 - 47 = 3020 columns at most, including the blank column after its
        // last character.
        if (columns.size() + kDisplayColumns > kBannerColumns) {
            throw std::runtime_error("the text takes " + std::to_string(columns.size()) +
                                     " columns; at most " +
                                     std::to_string(kBannerColumns - kDisplayColumns) + " fit");
        }
    } catch (const std::exception& e) {
        std::cerr << "make_banner: " << e.what() << "\n";
        return 1;
    }
    // Taken before the padding, since the generated comment and the final message report the
    // columns of the text alone.
    const size_t used = columns.size();
    // Only lengthens the table, as the check above has limited the text.
    columns.resize(kBannerColumns, 0);

    std::ofstream out(argv[3]);
    out << "// Made by make_banner (tools/opaline) from data/opaline/banner.txt in the font\n"
           "// data/opaline/banner_font.txt: "
        << used << " columns of text, then blank columns.\n"
        << "#include \"programs/opaline/opaline.h\"\n\n"
           "namespace programs::opaline {\n\n"
           "const std::array<uint8_t, kBannerColumns> BannerColumns = {\n";
    WriteByteTable(out, columns);
    out << "};\n\n}  // namespace programs::opaline\n";
    // One test covers a failed opening as well as failed writes, since the stream keeps its error
    // state.
    if (!out) {
        std::cerr << "make_banner: cannot write " << argv[3] << "\n";
        return 1;
    }
    std::cout << "make_banner: " << used << " of " << kBannerColumns << " columns hold text\n";
    return 0;
}

// make_icon SOURCE SIZE OUTPUT.png: draws a program's icon from its pixel source as an RGBA PNG
// of SIZE x SIZE pixels, each source pixel a square of SIZE / (source width) pixels.
//
// The source (packaging/icons/<name>.txt) is a square picture in text:
//   # a comment              (anywhere)
//   colour C RRGGBB          one colour: the character C stands for it in the rows
//   .....CC.....             the rows, top to bottom, all of one length; '.' is transparent
#include <png.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Turns a text picture into a PNG: main has ReadPicture parse and check the source into a Picture,
// enlarges that into one RGBA buffer and hands the buffer to WritePng. The output file is not
// opened until both source and size have been accepted. Rows keep their characters unresolved
// until main looks them up in colours, where '.' stands as fully transparent from the start.
struct Picture {
    std::map<char, std::array<uint8_t, 4>> colours{{'.', {0, 0, 0, 0}}};
    std::vector<std::string> rows;
};

// The result is always false, so a caller can report and fail in one return expression.
bool Fail(const std::string& message) {
    std::fprintf(stderr, "make_icon: %s\n", message.c_str());
    return false;
}

bool ReadPicture(const std::string& path, Picture& picture) {
    std::ifstream in(path);
    if (!in) return Fail("cannot open " + path);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        // Skipped lines are still counted in number. The '#' test comes first, so a row cannot
        // begin with '#' even when a colour is declared for it.
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("colour ", 0) == 0) {
            std::istringstream words(line.substr(7));
            std::string key, hex;
            words >> key >> hex;
            // Six hex digits are at most FFFFFF, so stoul below can neither throw nor overflow.
            if (key.size() != 1 || key[0] == '.' || hex.size() != 6 ||
                hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
                return Fail(where + "a colour is 'colour C RRGGBB' (C one character, not '.')");
            }
            const unsigned long rgb = std::stoul(hex, nullptr, 16);
            // The casts keep the low byte: 3366CC gives 33, then 3366 cut to 66, then CC.
            picture.colours[key[0]] = {static_cast<uint8_t>(rgb >> 16),
                                       static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb),
                                       255};
            continue;
        }
        // A colour must be declared above the first row that uses it. This check also means main's
        // lookup with [] never adds an entry.
        for (const char c : line) {
            if (!picture.colours.count(c)) {
                return Fail(where + "the character '" + std::string(1, c) + "' has no colour");
            }
        }
        if (!picture.rows.empty() && line.size() != picture.rows[0].size()) {
            return Fail(where + "every row has the length of the first");
        }
        picture.rows.push_back(line);
    }
    // All rows already match the first in length, so one comparison proves the square.
    if (picture.rows.empty() || picture.rows.size() != picture.rows[0].size()) {
        return Fail(path + ": the picture is not square");
    }
    return true;
}

bool WritePng(const std::string& path, const std::vector<uint8_t>& rgba, int size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return Fail("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, so a failure in the calls below also
    // ends in this cleanup.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return Fail("libpng failed on " + path);
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) {
        png_write_row(png, rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(size) * 4);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered bytes, so a write error may first show here.
    return std::fclose(file) == 0 || Fail("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_icon SOURCE SIZE OUTPUT.png\n");
        return 2;
    }
    Picture picture;
    if (!ReadPicture(argv[1], picture)) return 1;
    const int source = static_cast<int>(picture.rows.size());
    const int size = std::atoi(argv[2]);
    // The first test also stops zero, which the remainder test would pass and which atoi returns
    // for text without a number. With 16 rows, 48 passes and 40 leaves 8.
    if (size < source || size % source != 0) {
        Fail(std::string("the size ") + argv[2] + " is not a multiple of the source's " +
             std::to_string(source));
        return 1;
    }
    const int scale = size / source;
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * static_cast<size_t>(size) * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // At scale 3, output columns 0 to 2 read source column 0, and 3 to 5 read column 1.
            const auto& colour = picture.colours[picture.rows[static_cast<size_t>(y / scale)]
                                                             [static_cast<size_t>(x / scale)]];
            const size_t at =
                (static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)) * 4;
            for (size_t c = 0; c < 4; ++c) rgba[at + c] = colour[c];
        }
    }
    return WritePng(argv[3], rgba, size) ? 0 : 1;
}

// Packs Opaline's raw picture (64768 bytes: 320 x 200 pixels, then the palette block) into the
// C++ table PackedPicture, in Opaline's run-length code:
//
//   byte 0: E1 = F2h, the long-run code; byte 1: E2 = 01h, the short-run code; then tokens:
//   E1 V H L   the byte V, H x 256 + L times
//   E2 V N     the byte V, N times (N up to 255)
//   B          any other byte B, once
//
// Runs of three bytes or more become runs (long ones above 255 bytes), shorter ones literals;
// a byte equal to E1 or E2 is always written as a run, a single one as a short run of one.
// The packer decodes its own stream again and fails unless it gives the picture back.
//
// Usage: pack_picture PICTURE.RAW OUTPUT.cpp
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "tools/opaline/byte_table.h"

namespace {

constexpr size_t kPictureBytes = 64768;
constexpr uint8_t kLongRun = 0xf2;
constexpr uint8_t kShortRun = 0x01;

struct Counts {
    size_t literals = 0, long_runs = 0, short_runs = 0;
};

std::vector<uint8_t> Pack(const std::vector<uint8_t>& picture, Counts& counts) {
    std::vector<uint8_t> packed{kLongRun, kShortRun};
    size_t i = 0;
    while (i < picture.size()) {
        const uint8_t v = picture[i];
        size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == v && run < 0xffff) ++run;
        if (run > 255) {
            packed.insert(packed.end(), {kLongRun, v, static_cast<uint8_t>(run >> 8),
                                         static_cast<uint8_t>(run & 0xff)});
            ++counts.long_runs;
        } else if (run >= 3 || v == kLongRun || v == kShortRun) {
            packed.insert(packed.end(), {kShortRun, v, static_cast<uint8_t>(run)});
            ++counts.short_runs;
        } else {
            packed.insert(packed.end(), run, v);
            counts.literals += run;
        }
        i += run;
    }
    return packed;
}

// The token format read back, independently of the program's decoder.
std::vector<uint8_t> Unpack(const std::vector<uint8_t>& packed) {
    std::vector<uint8_t> out;
    size_t s = 2;
    while (s < packed.size()) {
        const uint8_t t = packed[s];
        if (t == packed[0]) {
            out.insert(out.end(), size_t{packed[s + 2]} << 8 | packed[s + 3], packed[s + 1]);
            s += 4;
        } else if (t == packed[1]) {
            out.insert(out.end(), packed[s + 2], packed[s + 1]);
            s += 3;
        } else {
            out.push_back(t);
            s += 1;
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: pack_picture PICTURE.RAW OUTPUT.cpp\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> picture{std::istreambuf_iterator<char>(in),
                                       std::istreambuf_iterator<char>()};
    if (picture.size() != kPictureBytes) {
        std::cerr << "pack_picture: " << argv[1] << " holds " << picture.size() << " bytes, not "
                  << kPictureBytes << "\n";
        return 1;
    }
    Counts counts;
    const std::vector<uint8_t> packed = Pack(picture, counts);
    if (Unpack(packed) != picture) {
        std::cerr << "pack_picture: the packed stream does not give the picture back\n";
        return 1;
    }
    const size_t tokens = counts.literals + counts.long_runs + counts.short_runs;

    std::ofstream out(argv[2]);
    out << "// Made by pack_picture (tools/opaline) from the picture that draw_picture draws from\n"
           "// data/opaline/picture.txt: "
        << packed.size() << " bytes, the two escape codes and " << tokens << " tokens\n// ("
        << counts.literals << " literals, " << counts.long_runs << " long runs, "
        << counts.short_runs << " short runs).\n"
        << "#include <array>\n\n"
           "#include \"programs/opaline/opaline.h\"\n\n"
           "namespace programs::opaline {\n\n"
           "namespace {\n"
           "constexpr std::array<uint8_t, "
        << packed.size() << "> kPackedBytes = {\n";
    WriteByteTable(out, packed);
    out << "};\n}  // namespace\n\n"
           "const std::span<const uint8_t> PackedPicture{kPackedBytes};\n\n"
           "}  // namespace programs::opaline\n";
    if (!out) {
        std::cerr << "pack_picture: cannot write " << argv[2] << "\n";
        return 1;
    }
    std::cout << "pack_picture: " << packed.size() << " bytes, " << tokens << " tokens\n";
    return 0;
}

// Colossus's checks of its two files, COLIMG.RAW (exactly 64768 bytes) and COLOSSUS.DGT
// (exactly 41736), on files of any length or none: the start-up runs on a fresh machine with
// the program's heap. The input gives both files: its first three bytes are COLIMG.RAW's
// length and the next three COLOSSUS.DGT's (little-endian, the low 17 bits; bit 23 set: the file
// is missing), the rest is repeated to fill them. A file missing or of another length gives its
// one message and nothing else; two right files start the program with their bytes in its
// blocks and the sample in one 64 KB page.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "kit/sound/dma_player.h"
#include "programs/colossus/colossus.h"

namespace {

namespace co = programs::colossus;
constexpr uint32_t kProgramHeapBytes = 250'000;

// A file of the input: missing (nullopt) or its bytes.
std::optional<std::vector<uint8_t>> FileOf(const uint8_t* field, const uint8_t* rest,
                                           size_t rest_size, size_t shift) {
    if (field[2] & 0x80) return std::nullopt;
    const size_t length = (field[0] | field[1] << 8 | field[2] << 16) & 0x1ffff;
    std::vector<uint8_t> bytes(length, 0);
    if (rest_size > 0) {
        for (size_t i = 0; i < length; ++i) bytes[i] = rest[(i + shift) % rest_size];
    }
    return bytes;
}

void Put(fuzz::LoaderBench& bench, const char* name,
         const std::optional<std::vector<uint8_t>>& file) {
    if (file) {
        bench.PutFile(name, file->data(), file->size());
    } else {
        bench.RemoveFile(name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::LoaderBench bench;
    if (size < 6) return 0;
    const auto picture = FileOf(data, data + 6, size - 6, 0);
    const auto sample = FileOf(data + 3, data + 6, size - 6, 7);
    Put(bench, "COLIMG.RAW", picture);
    Put(bench, "COLOSSUS.DGT", sample);

    const auto machine = bench.NewMachine(kProgramHeapBytes);
    bench.TakeText();
    bool started = false;
    const int status = machine->Run([&started] {
        co::StartUp();
        started = true;
    });
    const std::string text = bench.TakeText();
    fuzz::Require(status == 0, "the start-up ends with exit code 0 or goes on");

    const bool picture_right = picture && picture->size() == co::kRawPictureBytes;
    const bool sample_right = sample && sample->size() == kit::sound::DmaSampleLength;
    if (!picture_right) {
        fuzz::Require(!started && text == "COLIMG.RAW file is missing or corrupted!\n",
                      "the picture's message, alone");
        return 0;
    }
    if (!sample_right) {
        fuzz::Require(!started && text == "COLOSSUS.DGT file is missing or corrupted!\n",
                      "the sample's message, alone");
        return 0;
    }
    fuzz::Require(started && text.empty(), "two right files start the program silently");
    fuzz::Require(fuzz::LoaderBench::Block(co::FontPicture, co::kRawPictureBytes) == *picture,
                  "the font picture holds COLIMG.RAW");
    const platform::FarPtr block = kit::sound::DmaSampleBuffer;
    fuzz::Require(fuzz::LoaderBench::Block(block, kit::sound::DmaSampleLength) == *sample,
                  "the sample block holds COLOSSUS.DGT");
    const uint32_t low = platform::Linear(block) & 0xffff;
    fuzz::Require(low + kit::sound::DmaSampleLength <= 0x10000, "the sample in one 64 KB page");
    return 0;
}

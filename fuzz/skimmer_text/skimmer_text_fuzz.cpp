// SKIMMER's DOS text loader on any file: the input is the file. The line store must hold what
// the DOS text rules make of it, computed here on their own: a line ends at a carriage return
// (and takes a line feed right after it), a Ctrl-Z or the end of the file ends the text, a lone
// line feed is a character; each line keeps its first 80 characters, padded with spaces; at
// most 999 lines. The blocks are released whole afterwards.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "programs/skimmer/skimmer.h"

namespace {

namespace sk = programs::skimmer;
using Line = std::array<uint8_t, sk::kLineChars>;

std::vector<Line> DosTextLines(const uint8_t* data, size_t size) {
    const size_t end = std::find(data, data + size, 0x1a) - data;
    std::vector<Line> lines;
    size_t i = 0;
    while (i < end && lines.size() < static_cast<size_t>(sk::kMaxLines)) {
        Line line;
        line.fill(' ');
        size_t kept = 0;
        while (i < end) {
            const uint8_t c = data[i++];
            if (c == 0x0d) {
                if (i < end && data[i] == 0x0a) ++i;
                break;
            }
            if (kept < line.size()) line[kept++] = c;
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::LoaderBench bench;
    bench.PutFile("LISTE.TXT", data, size);
    const uint32_t free_before = platform::HeapFreeTotal();

    const platform::FileHandle file = platform::FileOpen("LISTE.TXT");
    fuzz::Require(platform::TakeIoError() == 0, "the file opens");
    fuzz::Require(sk::LoadTextFile(file), "a readable file loads without an error");
    platform::FileClose(file);
    const std::vector<Line> expected = DosTextLines(data, size);
    fuzz::Require(sk::LineCount == static_cast<int16_t>(expected.size()), "the line count");
    for (int16_t n = 1; n <= sk::LineCount; ++n) {
        const std::vector<uint8_t> block =
            fuzz::LoaderBench::Block(sk::LineBlocks[static_cast<size_t>(n)], sk::kLineBlockBytes);
        fuzz::Require(std::equal(block.begin() + 1, block.end(), expected[n - 1].begin()),
                      "each line's 80 characters");
    }
    for (int16_t n = sk::LineCount; n >= 1; --n) {
        platform::HeapRelease(sk::LineBlocks[static_cast<size_t>(n)], sk::kLineBlockBytes);
    }
    fuzz::Require(platform::HeapFreeTotal() == free_before, "the heap is as it was");
    fuzz::Require(!platform::IoErrorPending(), "no error stays pending");
    return 0;
}

// The F14 font loader on any file: the input is the file's content. A file of 3584 bytes or
// more loads with 0 and its first 3584 bytes in the block; a shorter one gives -1 with what it
// holds at the start of the block; the block is released whole and no error stays pending.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "kit/interface/console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace ui = kit::interface;
    static fuzz::LoaderBench bench;
    bench.PutFile("FUZZ.F14", data, size);
    const uint32_t free_before = platform::HeapFreeTotal();

    platform::FarPtr font;
    const int16_t result = ui::LoadFont(font, "FUZZ");
    fuzz::Require(result == (size >= ui::kFontBytes ? 0 : -1), "0 exactly for a whole table");
    const std::vector<uint8_t> block = bench.Block(font, ui::kFontBytes);
    const size_t kept = std::min<size_t>(size, ui::kFontBytes);
    fuzz::Require(std::equal(data, data + kept, block.begin()), "the block holds the file's start");
    fuzz::Require(ui::FreeFont(font) == 0, "the release reports nothing");
    fuzz::Require(platform::HeapFreeTotal() == free_before, "the heap is as it was");
    fuzz::Require(!platform::IoErrorPending(), "no error stays pending");
    return 0;
}

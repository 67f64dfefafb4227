// The DGT loader on files of any length. A DGT has no structure but its length, so the input
// says the length and the content: its first three bytes (little-endian, up to 262143) are the
// file's length, the rest is repeated to fill it (zeros when there is no rest); an input of
// fewer than three bytes is the file itself. Every file loads with 0, its first
// min(length, 65520) bytes in a block of that length, released whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "kit/sound/timer_player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace snd = kit::sound;
    static fuzz::LoaderBench bench;
    std::vector<uint8_t> file(data, data + size);
    if (size >= 3) {
        const size_t length = (data[0] | data[1] << 8 | data[2] << 16) & 0x3ffff;
        file.assign(length, 0);
        if (size > 3) {
            for (size_t i = 0; i < length; ++i) file[i] = data[3 + i % (size - 3)];
        }
    }
    bench.PutFile("FUZZ.DGT", file.data(), file.size());
    snd::ResetTimerPlayer();
    const uint32_t free_before = platform::HeapFreeTotal();

    platform::FarPtr block;
    fuzz::Require(snd::LoadSample(block, "FUZZ.DGT") == 0, "a readable file loads");
    const size_t expected = std::min<size_t>(file.size(), snd::kMaxSampleLength);
    fuzz::Require(snd::LoadedSampleLength == expected, "the length is the file's, at most 65520");
    fuzz::Require(free_before - platform::HeapFreeTotal() >= expected, "the block holds it all");
    const std::vector<uint8_t> loaded = bench.Block(block, expected);
    fuzz::Require(std::equal(loaded.begin(), loaded.end(), file.begin()), "the file's start");
    fuzz::Require(snd::FreeSample(block, snd::LoadedSampleLength) == 0, "the release is clean");
    fuzz::Require(platform::HeapFreeTotal() == free_before, "the heap is as it was");
    return 0;
}

// Opaline's run-length decoder on any stream: the input is the packed stream. The block must
// hold what the format makes of it, decoded here on its own (the two codes first; E1 V H L: V
// H x 256 + L times, E2 V N: V N times, any other byte once; the token that reaches the end of
// the picture is the last; a token cut off by the stream's end leaves the rest of the picture
// 0; a run is cut at the block's end), and nothing past the 65000-byte block may change.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "programs/opaline/opaline.h"

namespace {

namespace op = programs::opaline;
constexpr uint8_t kBefore = 0xa5;  // what the block holds before the unpacking
constexpr uint32_t kGuardBytes = 256;

struct Expected {
    std::vector<uint8_t> block = std::vector<uint8_t>(op::kPictureBufferBytes, kBefore);
    op::UnpackResult result = op::UnpackResult::kComplete;
};

Expected Decode(const uint8_t* data, size_t size) {
    Expected e;
    auto ended_early = [&](uint32_t n) {
        std::fill(e.block.begin() + n, e.block.begin() + op::kPictureBytes, 0);
        e.result = op::UnpackResult::kEndedEarly;
        return e;
    };
    if (size < 2) return ended_early(0);
    const uint8_t long_run = data[0];
    const uint8_t short_run = data[1];
    size_t s = 2;
    uint32_t n = 0;
    while (n < op::kPictureBytes) {
        if (s >= size) return ended_early(n);
        uint32_t count = 1;
        uint8_t value = data[s];
        if (data[s] == long_run || data[s] == short_run) {
            const size_t length = data[s] == long_run ? 4 : 3;
            if (size - s < length) return ended_early(n);
            value = data[s + 1];
            count = length == 4 ? uint32_t{data[s + 2]} * 256 + data[s + 3] : data[s + 2];
            s += length;
        } else {
            ++s;
        }
        const uint32_t room = op::kPictureBufferBytes - n;
        std::fill_n(e.block.begin() + n, std::min(count, room), value);
        if (count > room) {
            e.result = op::UnpackResult::kOverran;
            return e;
        }
        n += count;
    }
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::LoaderBench bench;
    static const platform::FarPtr block = platform::HeapAllocate(op::kPictureBufferBytes);
    static const platform::FarPtr guard = platform::HeapAllocate(kGuardBytes);
    op::PictureBuffer = block;
    platform::FillB(block.segment, block.offset, kBefore, op::kPictureBufferBytes);
    platform::FillB(guard.segment, guard.offset, kBefore, kGuardBytes);

    const op::UnpackResult result = op::UnpackStream(std::span<const uint8_t>(data, size));
    const Expected expected = Decode(data, size);
    fuzz::Require(result == expected.result, "the way the unpacking ended");
    fuzz::Require(fuzz::LoaderBench::Block(block, op::kPictureBufferBytes) == expected.block,
                  "the block holds the decoded picture");
    const std::vector<uint8_t> after = fuzz::LoaderBench::Block(guard, kGuardBytes);
    fuzz::Require(std::all_of(after.begin(), after.end(), [](uint8_t b) { return b == kBefore; }),
                  "nothing past the block is written");
    return 0;
}

#include "platform/pc/video_window.h"

#include <algorithm>

namespace pc {

namespace {

// `count` runs of four bytes, each the four planes of one cell, into consecutive cells (16 bytes
// apart: the planes of every fourth plane offset, chain-4's).
void StoreChainedCells(uint8_t* cell, const uint8_t* bytes, uint32_t count) {
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4, cell += 64, bytes += 16) {
        std::memcpy(cell, bytes, 4);
        std::memcpy(cell + 16, bytes + 4, 4);
        std::memcpy(cell + 32, bytes + 8, 4);
        std::memcpy(cell + 48, bytes + 12, 4);
    }
    for (; i < count; ++i, cell += 16, bytes += 4) std::memcpy(cell, bytes, 4);
}

}  // namespace

uint32_t VideoDirectWay::StoreRun(uint32_t offset, const uint8_t* bytes, uint32_t units,
                                  uint32_t width) {
    if (offset >= write_size) return 0;
    const uint32_t room = (write_size - offset) / width;
    const uint32_t count = std::min(units, room);
    if (count == 0) return 0;
    changed = true;
    const uint32_t end = offset + width * count;
    uint32_t at = offset;
    if (chain4 && mask == 0x0f) {
        // Chain-4 with every plane enabled: four bytes from an address that is a multiple of
        // four are the four planes of one plane offset, in order. The cells' address is held
        // here: a byte store could otherwise be taken to move it.
        uint8_t* const first_cell = cells;
        for (; at < end && (at & 3) != 0; ++at) first_cell[(at & ~3u) * 4 + (at & 3)] = *bytes++;
        const uint32_t cell_count = (end - at) / 4;
        StoreChainedCells(first_cell + size_t{at} * 4, bytes, cell_count);
        at += 4 * cell_count;
        bytes += 4 * cell_count;
    }
    for (; at < end; ++at) Store(at, *bytes++);
    return count;
}

}  // namespace pc

// The program's heap in conventional memory, as the DOS runtime of the programs manages it.
// Blocks are rounded up to 8 bytes. An allocation takes the first free block that fits (lowest
// address first) or else the room at the end of the used heap; releasing a block returns it to
// the free list, merging neighbours, and a free block that reaches the end of the used heap gives
// its room back. Colossus places its DMA buffer by relying on exactly this (spacer blocks).
#pragma once

#include <cstdint>
#include <map>

#include "platform/platform.h"

namespace pc {

class Heap {
public:
    static constexpr uint32_t kGranule = 8;

    void Reset(uint32_t base_linear, uint32_t size_bytes);
    // The block's linear address, or 0 when no block of that size fits.
    uint32_t Allocate(uint32_t bytes);
    // False when the block is not one that the heap handed out (left unchanged then).
    bool Release(uint32_t linear, uint32_t bytes);
    uint32_t LargestFree() const;
    uint32_t FreeTotal() const;
    uint32_t Base() const { return m_base; }
    uint32_t End() const { return m_end; }
    uint32_t Top() const { return m_top; }

    static uint32_t RoundUp(uint32_t bytes) { return (bytes + kGranule - 1) / kGranule * kGranule; }
    // The normalised far address of a linear address: offset below 16.
    static platform::FarPtr ToFar(uint32_t linear) {
        return platform::FarPtr{static_cast<uint16_t>(linear & 15),
                                static_cast<uint16_t>(linear >> 4)};
    }

private:
    uint32_t m_base = 0;
    uint32_t m_end = 0;
    uint32_t m_top = 0;                   // end of the used heap
    std::map<uint32_t, uint32_t> m_free;  // free blocks below the top: address -> size
};

}  // namespace pc

/*
 * Carries the processor's reads and writes through the mapped window to the interleaved plane
 * bytes. Read and Write both turn a linear address into a plane offset and a choice of planes,
 * testing chain-4 before odd/even. Each mapped read refills the four latches, and WritePlanes
 * later combines data with them or stores them, so the order of reads and writes matters. Register
 * state is passed in on each call.
 */
#include "platform/pc/vga/vga_memory.h"

#include <algorithm>

#include "platform/pc/vga/vga_graphics.h"
#include "platform/pc/vga/vga_sequencer.h"

namespace pc {

namespace {

// The offset of linear inside the graphics controller's window, or -1 outside it.
int64_t WindowOffset(uint32_t linear, int memory_map) {
    // Maps 0 and 1 share a base but not a size: B0000h is offset 10000h under map 0 and outside
    // the window under map 1.
    static constexpr uint32_t kBase[4] = {0xa0000, 0xa0000, 0xb0000, 0xb8000};
    static constexpr uint32_t kSize[4] = {0x20000, 0x10000, 0x8000, 0x8000};
    const uint32_t base = kBase[memory_map];
    if (linear < base || linear >= base + kSize[memory_map]) return -1;
    return linear - base;
}

uint8_t Rotate(uint8_t value, int count) {
    // The & 7 covers a count of 0, where the left shift becomes 0 and value is ORed with itself. A
    // count of 3 turns 01h into 20h.
    return static_cast<uint8_t>((value >> count) | (value << ((8 - count) & 7)));
}

}  // namespace

void VgaMemory::Reset() {
    std::fill(m_cells.begin(), m_cells.end(), uint8_t{0});
    m_latch.fill(0);
}

bool VgaMemory::Mapped(uint32_t linear, const VgaGraphics& gc) {
    return WindowOffset(linear, gc.MemoryMap()) >= 0;
}

uint8_t VgaMemory::Read(uint32_t linear, const VgaSequencer& seq, const VgaGraphics& gc) {
    const int64_t window = WindowOffset(linear, gc.MemoryMap());
    if (window < 0) return 0xff;
    const auto address = static_cast<uint32_t>(window);
    uint32_t offset = address & 0xffff;
    int plane = gc.ReadMap();
    if (seq.Chain4()) {
        plane = address & 3;
        offset &= ~3u;
    } else if (seq.OddEven()) {
        plane = (plane & 2) | (address & 1);
        offset &= ~1u;
    }
    const uint8_t* cell = Cell(offset);
    // All four latches load in both read modes, before a plane is picked, because a later write
    // may use any of them.
    std::copy(cell, cell + 4, m_latch.begin());
    if (gc.ReadMode() == 0) return m_latch[plane];
    // Read mode 1: a bit is set where every plane not excluded by Color Don't Care matches
    // the Color Compare value.
    uint8_t result = 0xff;
    for (int p = 0; p < 4; ++p) {
        if (!(gc.ColorDontCare() & (1 << p))) continue;
        const uint8_t want = (gc.ColorCompare() & (1 << p)) ? 0xff : 0x00;
        // The XOR leaves ones where the plane differs: latch F0h against FFh gives 0Fh, so bits
        // 0-3 are cleared. With no plane compared the result stays FFh.
        result = static_cast<uint8_t>(result & ~(m_latch[p] ^ want));
    }
    return result;
}

void VgaMemory::Write(uint32_t linear, uint8_t value, const VgaSequencer& seq,
                      const VgaGraphics& gc) {
    const int64_t window = WindowOffset(linear, gc.MemoryMap());
    if (window < 0) return;
    const auto address = static_cast<uint32_t>(window);
    uint32_t offset = address & 0xffff;
    uint8_t planes = seq.MapMask();
    if (seq.Chain4()) {
        planes &= static_cast<uint8_t>(1u << (address & 3));
        offset &= ~3u;
    } else if (seq.OddEven()) {
        // The AND keeps Map Mask in force: an even address with mask 03h reaches plane 0 alone.
        planes &= (address & 1) ? 0x0a : 0x05;
        offset &= ~1u;
    }
    if (planes == 0) return;
    if (gc.PlainWrites()) {
        uint8_t* cell = &m_cells[offset * 4];
        for (int p = 0; p < 4; ++p) {
            if (planes & (1 << p)) cell[p] = value;
        }
        return;
    }
    WritePlanes(offset, planes, value, gc);
}

void VgaMemory::WritePlanes(uint32_t offset, uint8_t planes, uint8_t value, const VgaGraphics& gc) {
    uint8_t* cell = &m_cells[offset * 4];
    const uint8_t rotated = Rotate(value, gc.RotateCount());
    for (int p = 0; p < 4; ++p) {
        if (!(planes & (1 << p))) continue;
        const uint8_t set_reset = (gc.SetReset() & (1 << p)) ? 0xff : 0x00;
        uint8_t data = rotated;
        uint8_t mask = gc.BitMask();
        switch (gc.WriteMode()) {
            case 0:
                if (gc.EnableSetReset() & (1 << p)) data = set_reset;
                break;
            case 1:
                // This skips the logical function and the bit mask below; continue goes on to the
                // next plane.
                cell[p] = m_latch[p];
                continue;
            case 2:
                data = (value & (1 << p)) ? 0xff : 0x00;
                break;
            default:
                mask &= rotated;
                data = set_reset;
                break;
        }
        switch (gc.Function()) {
            case 1:
                data &= m_latch[p];
                break;
            case 2:
                data |= m_latch[p];
                break;
            case 3:
                data ^= m_latch[p];
                break;
            default:
                break;
        }
        // Mask 0Fh, data AAh and latch 55h give 5Ah.
        cell[p] = static_cast<uint8_t>((data & mask) | (m_latch[p] & ~mask));
    }
}

}  // namespace pc

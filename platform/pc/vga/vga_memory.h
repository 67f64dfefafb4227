// The VGA's 256 KB of video memory: four planes of 64 KB, and the processor's view of them
// through the window that the graphics controller maps (A000h, B000h or B800h).
//
// Facts (IBM VGA technical reference; FreeVGA "VGA Memory Organization", "Graphics Registers"):
// - Unchained (mode Y): one window offset addresses one byte in each plane. A write reaches
//   the planes whose Map Mask bits are set; a read loads the four latches and returns the plane
//   of Read Map Select (read mode 0) or the colour-compare result (read mode 1).
// - Chain-4 (mode 13h): window address A reaches plane A mod 4 at plane offset A with its low
//   two bits cleared.
// - Odd/even (text mode): even addresses reach planes 0 and 2, odd ones planes 1 and 3, at the
//   plane offset A with its low bit cleared; characters lie in plane 0, attributes in plane 1
//   and the font in plane 2.
// - Writes in write mode 0 rotate the data, take set/reset for the planes of Enable Set/Reset,
//   combine with the latch by the function of Data Rotate and keep the latch's bits outside the
//   Bit Mask; write mode 1 stores the latches; 2 spreads data bits 0-3 over the planes; 3 ANDs
//   the rotated data with the Bit Mask and writes set/reset.
//
// The planes are stored interleaved, four bytes per plane offset (plane 0 first), so that the
// display fetches all four planes of an offset with one load.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace pc {

class VgaSequencer;
class VgaGraphics;

class VgaMemory {
public:
    static constexpr uint32_t kPlaneBytes = 0x10000;

    VgaMemory() : m_cells(4 * kPlaneBytes, 0) {}
    void Reset();

    // Processor accesses at a linear address in A0000h-BFFFFh. Addresses outside the mapped
    // window read FFh and ignore writes.
    uint8_t Read(uint32_t linear, const VgaSequencer& seq, const VgaGraphics& gc);
    void Write(uint32_t linear, uint8_t value, const VgaSequencer& seq, const VgaGraphics& gc);
    // Whether a write to linear could change video memory.
    static bool Mapped(uint32_t linear, const VgaGraphics& gc);

    uint8_t Plane(int plane, uint32_t offset) const {
        return m_cells[(offset & 0xffff) * 4 + plane];
    }
    void SetPlane(int plane, uint32_t offset, uint8_t value) {
        m_cells[(offset & 0xffff) * 4 + plane] = value;
    }
    // The four plane bytes of offset, plane 0 first.
    const uint8_t* Cell(uint32_t offset) const { return &m_cells[(offset & 0xffff) * 4]; }
    const uint8_t* Cells() const { return m_cells.data(); }
    // For the processor's direct way (VideoDirectWay, video_window.h): the cells and the latches,
    // which stay where they are for the memory's lifetime.
    uint8_t* MutableCells() { return m_cells.data(); }
    uint8_t* Latch() { return m_latch.data(); }

private:
    void WritePlanes(uint32_t offset, uint8_t planes, uint8_t value, const VgaGraphics& gc);

    std::vector<uint8_t> m_cells;
    std::array<uint8_t, 4> m_latch{};
};

}  // namespace pc

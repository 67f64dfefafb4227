// The processor's direct way into video memory: what the machine needs to store a plain write
// to A0000h or to load a plain read from there without the VGA's full path, kept up to date by
// the VGA whenever a register it depends on changes; and the two index/data pairs that drawing
// sets for each pixel.
//
// Writes: when the planes are unchained or chained by four, the graphics controller passes the
// byte as it is (write mode 0, nothing rotated, combined or masked) and no scan line waits to be
// drawn, a write to A0000h-AFFFFh is a store into the planes of the Map Mask. Reads: when the
// planes are unchained or chained by four and read mode 0 is on, a read from A0000h-AFFFFh loads
// the four latches and gives the byte of the plane it selects. The renderer learns of direct
// writes before it next draws (`changed`).
//
// Register pairs: a word written to the sequencer's index port (3C4h) with index 2, the Map
// Mask, or to the graphics controller's (3CEh) with index 4, Read Map Select, sets the index and
// the register and changes nothing else: neither register changes the picture, and the way of
// the direct accesses only through `mask` and `read_plane`. The VGA's own 16-bit port write
// takes these two the same way, so the machine and the port bus give the same state.
//
// Input Status 1 (3DAh): a read resets the attribute controller's flip-flop and gives the beam's
// status; the VGA's own port read takes it the same way.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/pc/time.h"
#include "platform/pc/vga/vga_attribute.h"
#include "platform/pc/vga/vga_beam.h"
#include "platform/pc/vga/vga_graphics.h"
#include "platform/pc/vga/vga_sequencer.h"

namespace pc {

struct VgaDirectAccess {
    uint8_t* cells = nullptr;      // the planes, four bytes per plane offset (VgaMemory)
    uint8_t* latch = nullptr;      // the four latches
    TimeNs next_line_ns = kNever;  // the next scan line to draw: writes wait for it from then on
    uint32_t write_size = 0;       // bytes of the window from A0000h that a direct write takes
    uint32_t read_size = 0;        // bytes of the window from A0000h that a direct read takes
    uint8_t mask = 0;              // the Map Mask
    uint8_t read_plane = 0;        // Read Map Select
    bool chain4 = false;           // chain-4 addressing: offset A is plane A mod 4 at A & ~3
    bool changed = false;          // a direct write since the renderer last drew
    VgaSequencer* seq = nullptr;   // the VGA's sequencer and graphics controller
    VgaGraphics* gc = nullptr;
    VgaAttribute* attr = nullptr;  // its attribute controller and beam
    VgaBeam* beam = nullptr;

    static constexpr uint16_t kInputStatusPort = 0x3da;

    // For each set of planes (bit p: plane p), the bytes of a cell's four plane bytes, read as
    // one word in the machine's byte order, that belong to those planes.
    static constexpr std::array<uint32_t, 16> kPlaneLanes = [] {
        std::array<uint32_t, 16> lanes{};
        for (int planes = 0; planes < 16; ++planes) {
            for (int plane = 0; plane < 4; ++plane) {
                const int shift =
                    8 * (std::endian::native == std::endian::little ? plane : 3 - plane);
                if (planes & (1 << plane)) lanes[planes] |= 0xffu << shift;
            }
        }
        return lanes;
    }();

    // A read of Input Status 1 at now_ns.
    uint8_t ReadStatus(TimeNs now_ns) const {
        attr->ResetFlipFlop();
        return beam->Status(now_ns);
    }

    static constexpr uint16_t kSeqIndexPort = 0x3c4;
    static constexpr uint16_t kGcIndexPort = 0x3ce;
    static constexpr uint8_t kMapMaskIndex = 0x02;
    static constexpr uint8_t kReadMapIndex = 0x04;

    // A 16-bit write of index (low byte) and data (high byte) to port: true when it was the Map
    // Mask or Read Map Select and is done; false when the VGA's full way must take it.
    bool WritePair(uint16_t port, uint16_t value) {
        const auto index = static_cast<uint8_t>(value);
        const auto data = static_cast<uint8_t>(value >> 8);
        if (port == kSeqIndexPort && index == kMapMaskIndex) {
            // The mask from the data itself: a read back through the sequencer would wait for
            // the store just made.
            seq->WriteIndex(index);
            seq->Set(index, data);
            mask = VgaSequencer::MapMaskOf(data);
            return true;
        }
        if (port == kGcIndexPort && index == kReadMapIndex) {
            gc->WriteIndex(index);
            gc->Set(index, data);
            read_plane = static_cast<uint8_t>(VgaGraphics::ReadMapOf(data));
            return true;
        }
        return false;
    }

    // The cell (four plane bytes) of window offset `offset` and the planes that offset reaches.
    uint8_t* CellOf(uint32_t offset, uint8_t& planes) const {
        if (chain4) {
            planes = static_cast<uint8_t>(1u << (offset & 3));
            return cells + (offset & ~3u) * 4;
        }
        planes = 0x0f;
        return cells + offset * 4;
    }
    // A store at window offset `offset` at machine time now_ns; false when it must take the
    // full way.
    bool Write(uint32_t offset, TimeNs now_ns, uint8_t value) {
        if (offset >= write_size || now_ns >= next_line_ns) return false;
        Store(offset, value);
        changed = true;
        return true;
    }
    // The store itself, at a window offset below write_size.
    void Store(uint32_t offset, uint8_t value) const {
        uint8_t planes = 0;
        uint8_t* cell = CellOf(offset, planes);
        // The four plane bytes as one word: the planes written take the value, the others keep
        // theirs.
        const uint32_t lanes = kPlaneLanes[planes & mask];
        uint32_t word = 0;
        std::memcpy(&word, cell, 4);
        word = (word & ~lanes) | (value * 0x01010101u & lanes);
        std::memcpy(cell, &word, 4);
    }
    // A load from window offset `offset`; false when it must take the full way.
    bool Read(uint32_t offset, uint8_t& value) const {
        if (offset >= read_size) return false;
        uint8_t planes = 0;
        const uint8_t* cell = CellOf(offset, planes);
        std::memcpy(latch, cell, 4);
        value = cell[chain4 ? (offset & 3) : read_plane];
        return true;
    }
};

}  // namespace pc

// The video window, A0000h-BFFFFh: the handler that takes the processor's accesses there (the
// VGA), and the direct way into its memory that the handler registers beside it.
//
// The direct way is what a plain access needs to go straight to video memory: the memory as
// cells of four bytes (one per plane) and the four latches, the planes a write stores to and
// the plane a read gives, and how much of the window from A0000h each takes. The handler keeps
// it up to date whenever a register it depends on changes, and sets the sizes to 0 where its
// own way must take every access. The machine runs the bodies below inline on every access to
// the window, and the handler's way (VideoWindow) where they refuse one.
//
// Writes: a store into the planes of the mask, at an offset below write_size and before the
// next scan line to draw (from then on the handler's way renders first). Reads: a load of the
// four latches from the cell and the byte of the plane selected, at an offset below read_size.
// The handler learns of direct writes before it next draws (`changed`).
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/pc/time.h"

namespace pc {

class VideoWindow {
public:
    virtual ~VideoWindow() = default;
    virtual uint8_t ReadVideo(uint32_t linear) = 0;
    virtual void WriteVideo(uint32_t linear, uint8_t value) = 0;
};

struct VideoDirectWay {
    uint8_t* cells = nullptr;      // four bytes per cell, one per plane
    uint8_t* latch = nullptr;      // the four latches
    TimeNs next_line_ns = kNever;  // the next scan line to draw: writes wait for it from then on
    uint32_t write_size = 0;       // bytes of the window from A0000h that a direct write takes
    uint32_t read_size = 0;        // bytes of the window from A0000h that a direct read takes
    uint8_t mask = 0;              // the planes a write stores to (bit p: plane p)
    uint8_t read_plane = 0;        // the plane a read gives
    bool chain4 = false;           // chain-4 addressing: offset A is plane A mod 4 at A & ~3
    bool changed = false;          // a direct write since the handler last drew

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

    // The cell (four plane bytes) of window offset `offset` and the planes that offset reaches.
    uint8_t* CellOf(uint32_t offset, uint8_t& planes) const {
        if (chain4) {
            planes = static_cast<uint8_t>(1u << (offset & 3));
            return cells + (offset & ~3u) * 4;
        }
        planes = 0x0f;
        return cells + offset * 4;
    }
    // A store at window offset `offset` at machine time now_ns; false when the handler's way
    // must take it.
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
    // A load from window offset `offset`; false when the handler's way must take it.
    bool Read(uint32_t offset, uint8_t& value) const {
        if (offset >= read_size) return false;
        uint8_t planes = 0;
        const uint8_t* cell = CellOf(offset, planes);
        std::memcpy(latch, cell, 4);
        value = cell[chain4 ? (offset & 3) : read_plane];
        return true;
    }
    // As Store for `units` accesses of `width` bytes (1 or 2, a word little-endian) from `bytes`
    // at window offset `offset`, as far as the direct way goes (no further than write_size);
    // returns the accesses made. The caller makes sure that no scan line comes due meanwhile.
    uint32_t StoreRun(uint32_t offset, const uint8_t* bytes, uint32_t units, uint32_t width);
};

}  // namespace pc

// The VGA as an observer of the machine sees it, in types of the machine's own: which register
// file a write reached and where the beam was (what the tap is told of each write), the frame
// timing the registers set, and a snapshot of the registers, the palette, the display's latches
// and the video memory that the machine hands an observer when it asks (Machine::ReadVga). The
// VGA's units take these types too; this header includes none of theirs, so that an observer
// (the host's inspector) reads the VGA through the machine alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/pc/time.h"

namespace pc {

// The register files a write reaches.
enum class VgaUnit : uint8_t {
    kSequencer,  // 3C5h, the register the index 3C4h selects
    kCrtc,       // 3D5h, the register the index 3D4h selects
    kGraphics,   // 3CFh, the register the index 3CEh selects
    kAttribute,  // 3C0h written as data, to the register its index selects
    kMisc,       // 3C2h, Miscellaneous Output (index 0)
    kPelMask,    // 3C6h (index 0)
};

// Where the beam was: the scan line counted from the current frame's line 0 (negative: the
// lines after the last frame's vertical retrace began, before this frame's line 0).
struct VgaMoment {
    TimeNs time_ns = 0;
    int64_t line = 0;
};

// The frame timing that the registers set (VgaBeam runs the beam by it).
struct VgaTiming {
    int64_t dot_hz = 25'175'000;
    int char_dots = 8;
    int line_chars = 100;    // horizontal total
    int display_chars = 80;  // horizontal display end
    int total_lines = 449;
    int display_lines = 400;
    int retrace_start = 412;  // first line of the vertical retrace
    int retrace_end = 414;    // first line after it
    int LineDots() const { return line_chars * char_dots; }
    int64_t FrameDots() const { return int64_t{LineDots()} * total_lines; }
    bool operator==(const VgaTiming&) const = default;
};

// A copy of every register file: Miscellaneous Output, the sequencer's 00h-04h, the CRT
// controller's 00h-18h, the graphics controller's 00h-08h, the attribute controller's 00h-14h
// and the pel mask.
struct VgaRegisters {
    static constexpr size_t kSequencerRegisters = 0x05;
    static constexpr size_t kCrtcRegisters = 0x19;
    static constexpr size_t kGraphicsRegisters = 0x09;
    static constexpr size_t kAttributeRegisters = 0x15;

    uint8_t misc = 0;
    uint8_t pel_mask = 0xff;
    std::array<uint8_t, kSequencerRegisters> seq{};
    std::array<uint8_t, kCrtcRegisters> crtc{};
    std::array<uint8_t, kGraphicsRegisters> gc{};
    std::array<uint8_t, kAttributeRegisters> attr{};

    // The register of a unit (nullptr for an index the unit does not have).
    uint8_t* Find(VgaUnit unit, uint8_t index) {
        const auto in = [index](auto& file) -> uint8_t* {
            return index < file.size() ? &file[index] : nullptr;
        };
        switch (unit) {
            case VgaUnit::kSequencer:
                return in(seq);
            case VgaUnit::kCrtc:
                return in(crtc);
            case VgaUnit::kGraphics:
                return in(gc);
            case VgaUnit::kAttribute:
                return in(attr);
            case VgaUnit::kMisc:
                return index == 0 ? &misc : nullptr;
            case VgaUnit::kPelMask:
                return index == 0 ? &pel_mask : nullptr;
        }
        return nullptr;
    }
    uint8_t Get(VgaUnit unit, uint8_t index) const {
        const uint8_t* value = const_cast<VgaRegisters*>(this)->Find(unit, index);
        return value ? *value : 0;
    }
    friend bool operator==(const VgaRegisters&, const VgaRegisters&) = default;
};

// The DAC's 256 entries, each its red, green and blue (6 bits each).
using VgaPalette = std::array<std::array<uint8_t, 3>, 256>;

// The VGA as it stands, read between two of the machine's operations.
struct VgaState {
    static constexpr size_t kVideoMemoryBytes = 4 * 0x10000;

    VgaRegisters registers;
    VgaPalette palette{};
    VgaTiming timing;
    // The start address and byte panning latched at the last retrace: the frame in progress
    // shows them.
    uint16_t latched_start = 0;
    int latched_byte_panning = 0;
    // The retrace that the frame in progress began with (the last frame handed over).
    TimeNs frame_start_ns = 0;
    // The 256 KB of video memory as the VGA keeps it (four bytes per plane offset, plane 0
    // first): the VGA's own, valid until the machine runs on.
    std::span<const uint8_t> video_memory;
};

}  // namespace pc

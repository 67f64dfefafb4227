// The VGA's registers as the inspector keeps them: a copy of each register file, the name of
// every register, and the values the display takes from them (the start address, the line
// compare, the maximum scan line, the panning, the Map Mask, ...), by name.
//
// Names after the IBM VGA technical reference and FreeVGA's register pages.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/pc/vga/vga.h"
#include "platform/pc/vga/vga_tap.h"

namespace host {

using VgaUnit = pc::VgaTap::Unit;

struct VgaRegisters {
    uint8_t misc = 0;
    uint8_t pel_mask = 0xff;
    std::array<uint8_t, pc::VgaSequencer::kRegisters> seq{};
    std::array<uint8_t, pc::VgaCrtc::kRegisters> crtc{};
    std::array<uint8_t, pc::VgaGraphics::kRegisters> gc{};
    std::array<uint8_t, pc::VgaAttribute::kRegisters> attr{};

    // The registers of the VGA as they stand.
    static VgaRegisters Of(const pc::Vga& vga);
    // The register of a unit (nullptr for an index the unit does not have).
    uint8_t* Find(VgaUnit unit, uint8_t index);
    uint8_t Get(VgaUnit unit, uint8_t index) const;
    friend bool operator==(const VgaRegisters&, const VgaRegisters&) = default;
};

// One register of the list the inspector shows.
struct RegisterInfo {
    VgaUnit unit;
    uint8_t index;
    const char* name;  // "Start Address High"
};
// Every register, unit by unit (Miscellaneous Output, sequencer, CRT controller, graphics
// controller, attribute controller, pel mask), each in index order.
std::span<const RegisterInfo> AllRegisters();
// The register's place in AllRegisters() (-1 for an index the unit does not have).
int RegisterSlot(VgaUnit unit, uint8_t index);
// The register's name ("" for an index the unit does not have).
const char* RegisterName(VgaUnit unit, uint8_t index);
// "crtc", "sequencer", "graphics", "attribute", "misc", "pel_mask": the unit's key in the JSON.
const char* UnitKey(VgaUnit unit);
// "CRTC", "Sequencer", ...: as the window shows it.
const char* UnitTitle(VgaUnit unit);
// The units in AllRegisters()'s order, in which the inspector shows them.
std::span<const VgaUnit> ShownUnits();

// A value that the display or the processor's access takes from one or more registers.
enum class VgaField : uint8_t {
    kStartAddress,     // CRTC 0Ch/0Dh (the frame shows the one latched at its start)
    kLineCompare,      // CRTC 18h, 07h bit 4, 09h bit 6: the split's scan line
    kMaxScanLine,      // CRTC 09h bits 0-4: each row shows this + 1 scan lines
    kDoubleScan,       // CRTC 09h bit 7
    kOffset,           // CRTC 13h: the row step, in units of two addresses
    kPresetRowScan,    // CRTC 08h bits 0-4
    kBytePanning,      // CRTC 08h bits 5-6
    kPelPanning,       // attribute 13h bits 0-3
    kMapMask,          // sequencer 02h bits 0-3
    kReadMap,          // graphics 04h bits 0-1
    kChain4,           // sequencer 04h bit 3
    kAddressing,       // 0 byte mode, 1 word mode, 2 double-word mode (CRTC 17h bit 6, 14h bit 6)
    kDotClockHz,       // Miscellaneous Output bits 2-3, sequencer 01h bit 3
    kHorizontalTotal,  // CRTC 00h + 5 characters
    kDisplayChars,     // CRTC 01h + 1 characters
    kVerticalTotal,    // lines
    kDisplayLines,     // lines
    kRetraceStart,     // the first line of the vertical retrace
    kScreenOff,        // sequencer 01h bit 5
    kCount,
};
struct FieldInfo {
    VgaField field;
    const char* key;   // "line_compare": its key in the JSON
    const char* name;  // "line compare": as the window shows it
};
std::span<const FieldInfo> AllFields();
int64_t FieldValue(VgaField field, const VgaRegisters& registers);
// Whether the field's value is taken from that register (a write elsewhere cannot change it).
bool FieldUses(VgaField field, VgaUnit unit, uint8_t index);

}  // namespace host

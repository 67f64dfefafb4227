#include "host/inspect/vga_registers.h"

namespace host {

namespace {

constexpr RegisterInfo kRegisters[] = {
    {VgaUnit::kMisc, 0x00, "Miscellaneous Output"},
    {VgaUnit::kSequencer, 0x00, "Reset"},
    {VgaUnit::kSequencer, 0x01, "Clocking Mode"},
    {VgaUnit::kSequencer, 0x02, "Map Mask"},
    {VgaUnit::kSequencer, 0x03, "Character Map Select"},
    {VgaUnit::kSequencer, 0x04, "Memory Mode"},
    {VgaUnit::kCrtc, 0x00, "Horizontal Total"},
    {VgaUnit::kCrtc, 0x01, "Horizontal Display End"},
    {VgaUnit::kCrtc, 0x02, "Start Horizontal Blanking"},
    {VgaUnit::kCrtc, 0x03, "End Horizontal Blanking"},
    {VgaUnit::kCrtc, 0x04, "Start Horizontal Retrace"},
    {VgaUnit::kCrtc, 0x05, "End Horizontal Retrace"},
    {VgaUnit::kCrtc, 0x06, "Vertical Total"},
    {VgaUnit::kCrtc, 0x07, "Overflow"},
    {VgaUnit::kCrtc, 0x08, "Preset Row Scan"},
    {VgaUnit::kCrtc, 0x09, "Maximum Scan Line"},
    {VgaUnit::kCrtc, 0x0a, "Cursor Start"},
    {VgaUnit::kCrtc, 0x0b, "Cursor End"},
    {VgaUnit::kCrtc, 0x0c, "Start Address High"},
    {VgaUnit::kCrtc, 0x0d, "Start Address Low"},
    {VgaUnit::kCrtc, 0x0e, "Cursor Location High"},
    {VgaUnit::kCrtc, 0x0f, "Cursor Location Low"},
    {VgaUnit::kCrtc, 0x10, "Vertical Retrace Start"},
    {VgaUnit::kCrtc, 0x11, "Vertical Retrace End"},
    {VgaUnit::kCrtc, 0x12, "Vertical Display End"},
    {VgaUnit::kCrtc, 0x13, "Offset"},
    {VgaUnit::kCrtc, 0x14, "Underline Location"},
    {VgaUnit::kCrtc, 0x15, "Start Vertical Blanking"},
    {VgaUnit::kCrtc, 0x16, "End Vertical Blanking"},
    {VgaUnit::kCrtc, 0x17, "Mode Control"},
    {VgaUnit::kCrtc, 0x18, "Line Compare"},
    {VgaUnit::kGraphics, 0x00, "Set/Reset"},
    {VgaUnit::kGraphics, 0x01, "Enable Set/Reset"},
    {VgaUnit::kGraphics, 0x02, "Color Compare"},
    {VgaUnit::kGraphics, 0x03, "Data Rotate"},
    {VgaUnit::kGraphics, 0x04, "Read Map Select"},
    {VgaUnit::kGraphics, 0x05, "Graphics Mode"},
    {VgaUnit::kGraphics, 0x06, "Miscellaneous Graphics"},
    {VgaUnit::kGraphics, 0x07, "Color Don't Care"},
    {VgaUnit::kGraphics, 0x08, "Bit Mask"},
    {VgaUnit::kAttribute, 0x00, "Palette 0"},
    {VgaUnit::kAttribute, 0x01, "Palette 1"},
    {VgaUnit::kAttribute, 0x02, "Palette 2"},
    {VgaUnit::kAttribute, 0x03, "Palette 3"},
    {VgaUnit::kAttribute, 0x04, "Palette 4"},
    {VgaUnit::kAttribute, 0x05, "Palette 5"},
    {VgaUnit::kAttribute, 0x06, "Palette 6"},
    {VgaUnit::kAttribute, 0x07, "Palette 7"},
    {VgaUnit::kAttribute, 0x08, "Palette 8"},
    {VgaUnit::kAttribute, 0x09, "Palette 9"},
    {VgaUnit::kAttribute, 0x0a, "Palette A"},
    {VgaUnit::kAttribute, 0x0b, "Palette B"},
    {VgaUnit::kAttribute, 0x0c, "Palette C"},
    {VgaUnit::kAttribute, 0x0d, "Palette D"},
    {VgaUnit::kAttribute, 0x0e, "Palette E"},
    {VgaUnit::kAttribute, 0x0f, "Palette F"},
    {VgaUnit::kAttribute, 0x10, "Attribute Mode Control"},
    {VgaUnit::kAttribute, 0x11, "Overscan Color"},
    {VgaUnit::kAttribute, 0x12, "Color Plane Enable"},
    {VgaUnit::kAttribute, 0x13, "Horizontal Pixel Panning"},
    {VgaUnit::kAttribute, 0x14, "Color Select"},
    {VgaUnit::kPelMask, 0x00, "Pel Mask"},
};

constexpr FieldInfo kFields[] = {
    {VgaField::kStartAddress, "start_address", "start address"},
    {VgaField::kLineCompare, "line_compare", "line compare"},
    {VgaField::kMaxScanLine, "maximum_scan_line", "maximum scan line"},
    {VgaField::kDoubleScan, "double_scan", "double scan"},
    {VgaField::kOffset, "offset", "offset"},
    {VgaField::kPresetRowScan, "preset_row_scan", "preset row scan"},
    {VgaField::kBytePanning, "byte_panning", "byte panning"},
    {VgaField::kPelPanning, "pel_panning", "pel panning"},
    {VgaField::kMapMask, "map_mask", "Map Mask"},
    {VgaField::kReadMap, "read_map", "Read Map Select"},
    {VgaField::kChain4, "chain_4", "chain-4"},
    {VgaField::kAddressing, "addressing", "addressing (0 byte, 1 word, 2 double word)"},
    {VgaField::kDotClockHz, "dot_clock_hz", "dot clock (Hz)"},
    {VgaField::kHorizontalTotal, "horizontal_total", "horizontal total (characters)"},
    {VgaField::kDisplayChars, "display_characters", "displayed characters"},
    {VgaField::kVerticalTotal, "vertical_total", "vertical total (lines)"},
    {VgaField::kDisplayLines, "display_lines", "displayed lines"},
    {VgaField::kRetraceStart, "retrace_start", "vertical retrace start (line)"},
    {VgaField::kScreenOff, "screen_off", "screen off"},
};
static_assert(std::size(kFields) == static_cast<size_t>(VgaField::kCount));

pc::VgaTiming TimingOf(const VgaRegisters& r) {
    pc::VgaSequencer seq;
    for (size_t i = 0; i < r.seq.size(); ++i) seq.Set(static_cast<int>(i), r.seq[i]);
    pc::VgaCrtc crtc;
    for (size_t i = 0; i < r.crtc.size(); ++i) crtc.Set(static_cast<int>(i), r.crtc[i]);
    return pc::TimingFromRegisters(r.misc, seq, crtc);
}

}  // namespace

VgaRegisters VgaRegisters::Of(const pc::Vga& vga) {
    VgaRegisters r;
    r.misc = vga.MiscOutput();
    r.pel_mask = vga.Dac().PelMask();
    for (size_t i = 0; i < r.seq.size(); ++i) r.seq[i] = vga.Sequencer().Get(static_cast<int>(i));
    for (size_t i = 0; i < r.crtc.size(); ++i) r.crtc[i] = vga.Crtc().Get(static_cast<int>(i));
    for (size_t i = 0; i < r.gc.size(); ++i) r.gc[i] = vga.Graphics().Get(static_cast<int>(i));
    for (size_t i = 0; i < r.attr.size(); ++i) r.attr[i] = vga.Attribute().Get(static_cast<int>(i));
    return r;
}

uint8_t* VgaRegisters::Find(VgaUnit unit, uint8_t index) {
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

uint8_t VgaRegisters::Get(VgaUnit unit, uint8_t index) const {
    const uint8_t* value = const_cast<VgaRegisters*>(this)->Find(unit, index);
    return value ? *value : 0;
}

std::span<const RegisterInfo> AllRegisters() { return kRegisters; }

int RegisterSlot(VgaUnit unit, uint8_t index) {
    // The units' first places in kRegisters, which lists them in this order.
    constexpr int kSeq = 1;
    constexpr int kCrtc = kSeq + pc::VgaSequencer::kRegisters;
    constexpr int kGc = kCrtc + pc::VgaCrtc::kRegisters;
    constexpr int kAttr = kGc + pc::VgaGraphics::kRegisters;
    constexpr int kPel = kAttr + pc::VgaAttribute::kRegisters;
    static_assert(kPel + 1 == std::size(kRegisters));
    switch (unit) {
        case VgaUnit::kMisc:
            return index == 0 ? 0 : -1;
        case VgaUnit::kSequencer:
            return index < pc::VgaSequencer::kRegisters ? kSeq + index : -1;
        case VgaUnit::kCrtc:
            return index < pc::VgaCrtc::kRegisters ? kCrtc + index : -1;
        case VgaUnit::kGraphics:
            return index < pc::VgaGraphics::kRegisters ? kGc + index : -1;
        case VgaUnit::kAttribute:
            return index < pc::VgaAttribute::kRegisters ? kAttr + index : -1;
        case VgaUnit::kPelMask:
            return index == 0 ? kPel : -1;
    }
    return -1;
}

const char* RegisterName(VgaUnit unit, uint8_t index) {
    const int slot = RegisterSlot(unit, index);
    return slot < 0 ? "" : kRegisters[slot].name;
}

// The units' names: their keys in the JSON, and their titles in the window.
struct UnitNames {
    VgaUnit unit;
    const char* key;
    const char* title;
};
constexpr UnitNames kUnitNames[] = {
    {VgaUnit::kSequencer, "sequencer", "Sequencer"},
    {VgaUnit::kCrtc, "crtc", "CRTC"},
    {VgaUnit::kGraphics, "graphics", "Graphics"},
    {VgaUnit::kAttribute, "attribute", "Attribute"},
    {VgaUnit::kMisc, "misc", "Misc"},
    {VgaUnit::kPelMask, "pel_mask", "DAC"},
};

const char* UnitKey(VgaUnit unit) {
    for (const UnitNames& names : kUnitNames) {
        if (names.unit == unit) return names.key;
    }
    return "";
}

std::span<const VgaUnit> ShownUnits() {
    static constexpr VgaUnit kShown[] = {VgaUnit::kMisc,      VgaUnit::kSequencer,
                                         VgaUnit::kCrtc,      VgaUnit::kGraphics,
                                         VgaUnit::kAttribute, VgaUnit::kPelMask};
    return kShown;
}

const char* UnitTitle(VgaUnit unit) {
    for (const UnitNames& names : kUnitNames) {
        if (names.unit == unit) return names.title;
    }
    return "";
}

std::span<const FieldInfo> AllFields() { return kFields; }

int64_t FieldValue(VgaField field, const VgaRegisters& r) {
    switch (field) {
        case VgaField::kStartAddress:
            return r.crtc[0x0c] << 8 | r.crtc[0x0d];
        case VgaField::kLineCompare:
            return r.crtc[0x18] | (r.crtc[0x07] & 0x10) << 4 | (r.crtc[0x09] & 0x40) << 3;
        case VgaField::kMaxScanLine:
            return r.crtc[0x09] & 0x1f;
        case VgaField::kDoubleScan:
            return (r.crtc[0x09] >> 7) & 1;
        case VgaField::kOffset:
            return r.crtc[0x13];
        case VgaField::kPresetRowScan:
            return r.crtc[0x08] & 0x1f;
        case VgaField::kBytePanning:
            return (r.crtc[0x08] >> 5) & 3;
        case VgaField::kPelPanning:
            return r.attr[0x13] & 0x0f;
        case VgaField::kMapMask:
            return r.seq[0x02] & 0x0f;
        case VgaField::kReadMap:
            return r.gc[0x04] & 0x03;
        case VgaField::kChain4:
            return (r.seq[0x04] >> 3) & 1;
        case VgaField::kAddressing:
            return (r.crtc[0x14] & 0x40) ? 2 : (r.crtc[0x17] & 0x40) ? 0 : 1;
        case VgaField::kDotClockHz:
            return TimingOf(r).dot_hz;
        case VgaField::kHorizontalTotal:
            return TimingOf(r).line_chars;
        case VgaField::kDisplayChars:
            return TimingOf(r).display_chars;
        case VgaField::kVerticalTotal:
            return TimingOf(r).total_lines;
        case VgaField::kDisplayLines:
            return TimingOf(r).display_lines;
        case VgaField::kRetraceStart:
            return TimingOf(r).retrace_start;
        case VgaField::kScreenOff:
            return (r.seq[0x01] >> 5) & 1;
        case VgaField::kCount:
            break;
    }
    return 0;
}

bool FieldUses(VgaField field, VgaUnit unit, uint8_t index) {
    const bool crtc = unit == VgaUnit::kCrtc;
    switch (field) {
        case VgaField::kStartAddress:
            return crtc && (index == 0x0c || index == 0x0d);
        case VgaField::kLineCompare:
            return crtc && (index == 0x18 || index == 0x07 || index == 0x09);
        case VgaField::kMaxScanLine:
        case VgaField::kDoubleScan:
            return crtc && index == 0x09;
        case VgaField::kOffset:
            return crtc && index == 0x13;
        case VgaField::kPresetRowScan:
        case VgaField::kBytePanning:
            return crtc && index == 0x08;
        case VgaField::kPelPanning:
            return unit == VgaUnit::kAttribute && index == 0x13;
        case VgaField::kMapMask:
            return unit == VgaUnit::kSequencer && index == 0x02;
        case VgaField::kReadMap:
            return unit == VgaUnit::kGraphics && index == 0x04;
        case VgaField::kChain4:
            return unit == VgaUnit::kSequencer && index == 0x04;
        case VgaField::kAddressing:
            return crtc && (index == 0x14 || index == 0x17);
        case VgaField::kScreenOff:
            return unit == VgaUnit::kSequencer && index == 0x01;
        case VgaField::kDotClockHz:
        case VgaField::kHorizontalTotal:
        case VgaField::kDisplayChars:
        case VgaField::kVerticalTotal:
        case VgaField::kDisplayLines:
        case VgaField::kRetraceStart:
            // The timing: Miscellaneous Output, the clocking mode and the CRTC's timing
            // registers.
            return unit == VgaUnit::kMisc || (unit == VgaUnit::kSequencer && index == 0x01) ||
                   (crtc && (index <= 0x07 || index == 0x09 || (index >= 0x10 && index <= 0x12)));
        case VgaField::kCount:
            break;
    }
    return false;
}

}  // namespace host
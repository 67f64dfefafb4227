#include "platform/pc/firmware/vga_bios.h"

#include <algorithm>

#include "platform/pc/firmware/bios_data.h"
#include "platform/pc/run_control.h"
#include "platform/pc/vga/vga.h"
#include "platform/pc/vga/vga_font.h"
#include "platform/pc/vga/vga_mode_tables.h"
#include "platform/pc/vga/vga_ports.h"

namespace pc {

namespace {

constexpr uint8_t kTextMode = 0x03;
constexpr uint8_t kGraphicsMode = 0x13;
constexpr uint8_t kKeepScreen = 0x80;  // bit 7 of the mode number: do not clear video memory

}  // namespace

VgaBios::VgaBios(Vga& vga, Memory& memory, DisplayAdapter display)
    : m_vga(vga), m_memory(memory), m_display(display) {}

void VgaBios::Reset() { SetMode(kTextMode); }

void VgaBios::SetMode(uint8_t mode) {
    const uint8_t number = mode & 0x7f;
    // An EGA has no 256-colour mode; without a display the BIOS sets nothing new either.
    if (number == kGraphicsMode && m_display != DisplayAdapter::kVga &&
        m_display != DisplayAdapter::kMcga) {
        return;
    }
    const VgaModeTable* table = FindVgaMode(number);
    if (!table) throw MachineFault("the video BIOS has no mode " + HexName(number, 2));
    LoadMode(*table, (mode & kKeepScreen) == 0);
}

uint8_t VgaBios::CurrentMode() const {
    // The service answers from the data area, where a program may have changed the mode byte.
    return m_memory.Raw()[kBdaVideoMode] & 0x7f;
}

platform::DisplayCombination VgaBios::DisplayCombination() const {
    switch (m_display) {
        case DisplayAdapter::kVga:
            return {0x1a, 0x08, 0x00};
        case DisplayAdapter::kMcga:
            return {0x1a, 0x0b, 0x00};
        case DisplayAdapter::kEga:
            return {0x1a, 0x04, 0x00};
        case DisplayAdapter::kNone:
            return {0x1a, 0x00, 0x00};
        case DisplayAdapter::kNoDisplayService:
            return {0x00, 0x00, 0x00};  // AX = 1A00h comes back as it went in
        case DisplayAdapter::kInvalidDisplayCode:
            return {0x1a, 0xff, 0xff};
    }
    return {0x1a, 0x00, 0x00};
}

void VgaBios::LoadMode(const VgaModeTable& table, bool clear) {
    m_vga.BeginModeLoad();
    m_vga.LoadRegisters(table);
    VgaDac& dac = m_vga.DacToLoad();
    dac.WritePelMask(0xff);
    const VgaPalette& palette = table.mode == kGraphicsMode ? DefaultPalette256() : TextPalette();
    for (int i = 0; i < 256; ++i) dac.SetEntry(i, palette[i][0], palette[i][1], palette[i][2]);
    dac.WriteWriteIndex(0);
    VgaMemory& planes = m_vga.PlanesToLoad();
    if (table.mode == kTextMode) {
        if (clear) {
            for (uint32_t offset = 0; offset < 0x8000; offset += 2) {
                planes.SetPlane(0, offset, 0x20);
                planes.SetPlane(1, offset, 0x07);
            }
        }
        // The font goes to plane 2, 32 bytes per character.
        const auto& font = VgaFont();
        for (uint32_t code = 0; code < 256; ++code) {
            for (uint32_t row = 0; row < 32; ++row) {
                const uint8_t bits = row < kVgaFontHeight ? font[code * kVgaFontHeight + row] : 0;
                planes.SetPlane(2, code * 32 + row, bits);
            }
        }
    } else if (clear) {
        // The 64000 bytes of the chained picture: plane A mod 4 at offset A with its low two
        // bits cleared. The other plane bytes keep what they held.
        for (uint32_t a = 0; a < 64000; ++a) planes.SetPlane(a & 3, a & ~3u, 0);
    }
    m_vga.EndModeLoad();
    WriteBiosData(table);
}

void VgaBios::WriteBiosData(const VgaModeTable& table) {
    uint8_t* bda = m_memory.Raw();
    auto put16 = [bda](uint32_t at, uint16_t value) {
        bda[at] = static_cast<uint8_t>(value);
        bda[at + 1] = static_cast<uint8_t>(value >> 8);
    };
    bda[kBdaVideoMode] = table.mode;
    put16(kBdaColumns, table.columns);
    put16(kBdaPageSize, table.mode == kGraphicsMode ? 0xfa00 : 0x1000);
    put16(kBdaPageStart, 0);
    std::fill(bda + kBdaCursorPos, bda + kBdaCursorPos + 16, uint8_t{0});
    bda[kBdaActivePage] = 0;
    put16(kBdaCrtcPort, kCrtcIndex);
    bda[kBdaModeControl] = table.mode == kGraphicsMode ? 0x0e : 0x29;
    bda[kBdaRows] = static_cast<uint8_t>(table.rows - 1);
    put16(kBdaCharHeight, table.char_height);
}

}  // namespace pc

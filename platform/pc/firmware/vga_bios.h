// The video BIOS, interrupt 10h: the mode sets of modes 03h and 13h, the current mode, and the
// display combination service. A mode set loads the mode's standard register values, palette
// and (in text mode) the font into the VGA at once, clears the screen unless bit 7 of the mode
// number asks to keep it, and writes the mode's fields of the BIOS data area.
//
// A mode the BIOS does not model, and mode 13h asked of a display that has no 256-colour mode
// (an EGA, none), are answered as such a BIOS answers: the first stops the run with a machine
// fault naming the mode, the second leaves the mode as it was.
//
// Facts: IBM VGA technical reference, "BIOS parameter table"; the data area layout of Ralf
// Brown's interrupt list (MEMORY.LST).
#pragma once

#include <cstdint>

#include "platform/pc/board/memory.h"
#include "platform/pc/machine_config.h"
#include "platform/platform.h"

namespace pc {

class Vga;
struct VgaModeTable;

class VgaBios {
public:
    VgaBios(Vga& vga, Memory& memory, DisplayAdapter display);
    VgaBios(const VgaBios&) = delete;
    VgaBios& operator=(const VgaBios&) = delete;

    // Power-on: mode 03h.
    void Reset();
    // AH = 00h, AL = mode.
    void SetMode(uint8_t mode);
    // AH = 0Fh: the mode from the data area.
    uint8_t CurrentMode() const;
    // AX = 1A00h.
    platform::DisplayCombination DisplayCombination() const;

private:
    void LoadMode(const VgaModeTable& table, bool clear);
    void WriteBiosData(const VgaModeTable& table);

    Vga& m_vga;
    Memory& m_memory;
    DisplayAdapter m_display;
};

}  // namespace pc

// The VGA attribute controller (port 3C0h index and data through one flip-flop, 3C1h read).
//
// Register map (IBM VGA technical reference, FreeVGA "Attribute Controller Registers"):
//   index byte: bits 0-4 register, bit 5 palette address source (0 blanks the display: the
//   palette belongs to the processor; programs write 20h-based indexes to keep it on)
//   00h-0Fh Palette: 6-bit colour of each 4-bit attribute value
//   10h Mode Control: bit 0 graphics, bit 2 line graphics (9th dot of C0h-DFh), bit 3 blink,
//       bit 5 panning forced to 0 below the line compare, bit 6 8-bit colour, bit 7 palette
//       bits 5-4 from the colour select register
//   11h Overscan colour   12h Color Plane Enable   13h Horizontal Pel Panning (bits 0-3)
//   14h Color Select: bits 0-1 colour bits 5-4 (with 10h bit 7), bits 2-3 colour bits 7-6
// A read of Input Status 1 (3DAh) sets the flip-flop to "index".
#pragma once

#include <array>
#include <cstdint>

namespace pc {

class VgaAttribute {
public:
    static constexpr int kRegisters = 0x15;

    void Reset();
    void Write(uint8_t value);
    uint8_t ReadIndex() const { return m_index; }
    uint8_t ReadData() const;
    void ResetFlipFlop() { m_data_next = false; }
    bool ExpectsData() const { return m_data_next; }
    void Set(int index, uint8_t value) { m_regs[index] = value; }
    uint8_t Get(int index) const { return m_regs[index]; }
    void SetIndex(uint8_t value) { m_index = value; }

    bool DisplayEnabled() const { return (m_index & 0x20) != 0; }
    bool Graphics() const { return (m_regs[0x10] & 0x01) != 0; }
    bool LineGraphics() const { return (m_regs[0x10] & 0x04) != 0; }
    bool Blink() const { return (m_regs[0x10] & 0x08) != 0; }
    bool PanLowerWindowZero() const { return (m_regs[0x10] & 0x20) != 0; }
    bool EightBitColor() const { return (m_regs[0x10] & 0x40) != 0; }
    uint8_t Overscan() const { return m_regs[0x11]; }
    uint8_t PlaneEnable() const { return m_regs[0x12] & 0x0f; }
    int PelPanning() const { return m_regs[0x13] & 0x0f; }
    // The DAC index of a 4-bit attribute value, through the palette and colour select.
    uint8_t ColorOf(int value) const;

private:
    uint8_t m_index = 0;
    bool m_data_next = false;
    std::array<uint8_t, kRegisters> m_regs{};
};

}  // namespace pc

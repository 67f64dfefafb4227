// The VGA sequencer (ports 3C4h index, 3C5h data).
//
// Register map (IBM VGA technical reference, FreeVGA "Sequencer Registers"):
//   00h Reset            bits 0-1 synchronous/asynchronous reset (kept, no effect here)
//   01h Clocking Mode    bit 0 8-dot characters (else 9), bit 3 dot clock / 2, bit 5 screen off
//   02h Map Mask         bits 0-3: the planes a processor write reaches
//   03h Character Map    font selection in text mode (kept; the font is always map A)
//   04h Memory Mode      bit 1 extended memory, bit 2 odd/even disable, bit 3 chain-4
#pragma once

#include <array>
#include <cstdint>

namespace pc {

class VgaSequencer {
public:
    static constexpr int kRegisters = 5;

    void Reset();
    uint8_t ReadIndex() const { return m_index; }
    void WriteIndex(uint8_t value) { m_index = value; }
    uint8_t ReadData() const { return m_index < kRegisters ? m_regs[m_index] : 0xff; }
    // Returns true when the write changed the display timing (clocking mode).
    bool WriteData(uint8_t value) {
        if (m_index >= kRegisters) return false;
        const bool timing = m_index == 1 && ((m_regs[1] ^ value) & 0x09) != 0;
        m_regs[m_index] = value;
        return timing;
    }
    void Set(int index, uint8_t value) { m_regs[index] = value; }
    uint8_t Get(int index) const { return m_regs[index]; }

    uint8_t MapMask() const { return MapMaskOf(m_regs[2]); }
    static constexpr uint8_t kMapMaskPlanes = 0x0f;  // register 02h's planes
    static uint8_t MapMaskOf(uint8_t value) { return value & kMapMaskPlanes; }
    // The index and register `index` as bytes, for a pair that the port bus sets itself
    // (PortRegisterPair): a store there is WriteIndex and Set.
    uint8_t* IndexByte() { return &m_index; }
    uint8_t* RegisterByte(int index) { return &m_regs[index]; }
    bool Chain4() const { return (m_regs[4] & 0x08) != 0; }
    bool OddEven() const { return (m_regs[4] & 0x04) == 0; }
    int CharacterDots() const { return (m_regs[1] & 0x01) ? 8 : 9; }
    bool HalfDotClock() const { return (m_regs[1] & 0x08) != 0; }
    bool ScreenOff() const { return (m_regs[1] & 0x20) != 0; }

private:
    uint8_t m_index = 0;
    std::array<uint8_t, kRegisters> m_regs{};
};

}  // namespace pc

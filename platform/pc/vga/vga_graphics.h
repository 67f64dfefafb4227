// The VGA graphics controller (ports 3CEh index, 3CFh data): how processor reads and writes
// reach the four planes.
//
// Register map (IBM VGA technical reference, FreeVGA "Graphics Registers"):
//   00h Set/Reset              bits 0-3: the value written to each plane in write mode 0
//   01h Enable Set/Reset       bits 0-3: planes that take set/reset instead of the data
//   02h Color Compare          read mode 1
//   03h Data Rotate            bits 0-2 rotate count, bits 3-4 function (copy, AND, OR, XOR)
//   04h Read Map Select        bits 0-1: the plane a read returns in read mode 0
//   05h Graphics Mode          bits 0-1 write mode, bit 3 read mode, bit 4 host odd/even,
//                              bits 5-6 shift register mode (bit 6: 256 colours)
//   06h Miscellaneous          bit 0 graphics, bit 1 chain odd/even, bits 2-3 memory map:
//                              00 A0000h 128 KB, 01 A0000h 64 KB, 10 B0000h 32 KB, 11 B8000h 32 KB
//   07h Color Don't Care       read mode 1
//   08h Bit Mask               bits that come from the data (the rest keep the latch)
#pragma once

#include <array>
#include <cstdint>

namespace pc {

class VgaGraphics {
public:
    static constexpr int kRegisters = 9;

    void Reset();
    uint8_t ReadIndex() const { return m_index; }
    void WriteIndex(uint8_t value) { m_index = value; }
    uint8_t ReadData() const { return m_index < kRegisters ? m_regs[m_index] : 0xff; }
    void WriteData(uint8_t value) {
        if (m_index < kRegisters) Set(m_index, value);
    }
    void Set(int index, uint8_t value) {
        m_regs[index] = value;
        Update();
    }
    uint8_t Get(int index) const { return m_regs[index]; }
    // The index and register `index` as bytes, for a pair that the port bus sets itself
    // (PortRegisterPair): a store there is WriteIndex and Set, for a register that the summary
    // of the plain writes (Update) does not read.
    uint8_t* IndexByte() { return &m_index; }
    uint8_t* RegisterByte(int index) { return &m_regs[index]; }

    uint8_t SetReset() const { return m_regs[0] & 0x0f; }
    uint8_t EnableSetReset() const { return m_regs[1] & 0x0f; }
    uint8_t ColorCompare() const { return m_regs[2] & 0x0f; }
    int RotateCount() const { return m_regs[3] & 0x07; }
    int Function() const { return (m_regs[3] >> 3) & 0x03; }
    int ReadMap() const { return ReadMapOf(m_regs[4]); }
    static constexpr uint8_t kReadMapPlane = 0x03;  // register 04h's plane
    static int ReadMapOf(uint8_t value) { return value & kReadMapPlane; }
    int WriteMode() const { return m_regs[5] & 0x03; }
    int ReadMode() const { return (m_regs[5] >> 3) & 0x01; }
    int MemoryMap() const { return (m_regs[6] >> 2) & 0x03; }
    uint8_t ColorDontCare() const { return m_regs[7] & 0x0f; }
    uint8_t BitMask() const { return m_regs[8]; }
    // Write mode 0 with nothing but the data: no set/reset, rotate, function or bit mask.
    bool PlainWrites() const { return m_plain; }

private:
    void Update() {
        m_plain = WriteMode() == 0 && EnableSetReset() == 0 && (m_regs[3] & 0x1f) == 0 &&
                  BitMask() == 0xff;
    }

    uint8_t m_index = 0;
    std::array<uint8_t, kRegisters> m_regs{};
    bool m_plain = true;
};

}  // namespace pc

#include "platform/pc/vga/vga_crtc.h"

namespace pc {

namespace {

// Registers whose value sets the frame timing (totals, display end, retrace).
bool TimingRegister(int index) {
    switch (index) {
        case 0x00:
        case 0x01:
        case 0x06:
        case 0x07:
        case 0x10:
        case 0x11:
        case 0x12:
            return true;
        default:
            return false;
    }
}

}  // namespace

void VgaCrtc::Reset() {
    m_index = 0;
    m_regs.fill(0);
}

uint8_t VgaCrtc::ReadData() const { return m_index < kRegisters ? m_regs[m_index] : 0xff; }

bool VgaCrtc::WriteData(uint8_t value) {
    if (m_index >= kRegisters) return false;
    if (Protected() && m_index <= 0x07) {
        // The protect bit locks 00h-07h, except the line compare's bit 8 in the overflow.
        if (m_index != 0x07) return false;
        value = static_cast<uint8_t>((m_regs[0x07] & ~0x10) | (value & 0x10));
    }
    const bool changed = m_regs[m_index] != value;
    m_regs[m_index] = value;
    return changed && TimingRegister(m_index);
}

}  // namespace pc

#include "platform/pc/vga/vga_sequencer.h"

namespace pc {

void VgaSequencer::Reset() {
    m_index = 0;
    m_regs.fill(0);
}

uint8_t VgaSequencer::ReadData() const { return m_index < kRegisters ? m_regs[m_index] : 0xff; }

bool VgaSequencer::WriteData(uint8_t value) {
    if (m_index >= kRegisters) return false;
    const bool timing = m_index == 1 && ((m_regs[1] ^ value) & 0x09) != 0;
    m_regs[m_index] = value;
    return timing;
}

}  // namespace pc

#include "platform/pc/vga/vga_graphics.h"

namespace pc {

void VgaGraphics::Reset() {
    m_index = 0;
    m_regs.fill(0);
    m_regs[8] = 0xff;
    Update();
}

uint8_t VgaGraphics::ReadData() const { return m_index < kRegisters ? m_regs[m_index] : 0xff; }

void VgaGraphics::WriteData(uint8_t value) {
    if (m_index < kRegisters) Set(m_index, value);
}

void VgaGraphics::Set(int index, uint8_t value) {
    m_regs[index] = value;
    Update();
}

void VgaGraphics::Update() {
    m_plain =
        WriteMode() == 0 && EnableSetReset() == 0 && (m_regs[3] & 0x1f) == 0 && BitMask() == 0xff;
}

}  // namespace pc

/*
 * Clears the registers but opens the bit mask, making writes plain.
 */
#include "platform/pc/vga/vga_graphics.h"

namespace pc {

void VgaGraphics::Reset() {
    m_index = 0;
    m_regs.fill(0);
    m_regs[8] = 0xff;
    Update();
}

}  // namespace pc

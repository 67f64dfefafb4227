/*
 * Zeroes the index and registers, which selects nine-dot characters and odd/even addressing.
 */
#include "platform/pc/vga/vga_sequencer.h"

namespace pc {

void VgaSequencer::Reset() {
    m_index = 0;
    m_regs.fill(0);
}

}  // namespace pc

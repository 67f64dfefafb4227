/*
 * Takes written bytes alternately as index and data, and computes colours from the stored
 * registers at each call, caching none.
 */
#include "platform/pc/vga/vga_attribute.h"

namespace pc {

void VgaAttribute::Reset() {
    m_index = 0;
    m_data_next = false;
    m_regs.fill(0);
}

void VgaAttribute::Write(uint8_t value) {
    if (!m_data_next) {
        m_index = value & 0x3f;
    } else if ((m_index & 0x1f) < kRegisters) {
        m_regs[m_index & 0x1f] = value;
    }
    // Toggles even when an index of 15h-1Fh dropped the data, so the next byte is still an index.
    m_data_next = !m_data_next;
}

uint8_t VgaAttribute::ReadData() const {
    const int index = m_index & 0x1f;
    return index < kRegisters ? m_regs[index] : 0x00;
}

uint8_t VgaAttribute::ColorOf(int value) const {
    const uint8_t palette = m_regs[value & 0x0f] & 0x3f;
    const uint8_t select = m_regs[0x14];
    // With bit 7 set, palette 3Ah and select 05h give 1Ah here and 5Ah returned.
    const uint8_t low = (m_regs[0x10] & 0x80)
                            ? static_cast<uint8_t>((palette & 0x0f) | (select & 0x03) << 4)
                            : palette;
    return static_cast<uint8_t>(low | (select & 0x0c) << 4);
}

}  // namespace pc

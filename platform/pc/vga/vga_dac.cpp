/*
 * Turns colour bytes into a ready 32-bit palette. WriteData gathers three bytes in m_pending,
 * SetEntry stores and scales them into m_rgb, and UpdateShown carries them to m_shown through the
 * pel mask. Reads and writes keep separate indexes and component counters, and each change to
 * m_shown raises m_version.
 */
#include "platform/pc/vga/vga_dac.h"

namespace pc {

namespace {

// Adding 31 rounds to nearest: 32 gives 8191 / 63 = 130, where plain division gives 129.
uint32_t Intensity(uint8_t six_bit) { return (uint32_t{six_bit} * 255 + 31) / 63; }

}  // namespace

void VgaDac::Reset() {
    m_pel_mask = 0xff;
    m_read_index = m_write_index = 0;
    m_read_component = m_write_component = 0;
    m_state = 0;
    for (int i = 0; i < 256; ++i) SetEntry(i, 0, 0, 0);
}

void VgaDac::WritePelMask(uint8_t value) {
    m_pel_mask = value;
    ++m_version;
    for (int i = 0; i < 256; ++i) m_shown[i] = m_rgb[i & m_pel_mask];
}

void VgaDac::WriteReadIndex(uint8_t value) {
    m_read_index = value;
    m_read_component = 0;
    m_state = 3;
}

void VgaDac::WriteWriteIndex(uint8_t value) {
    m_write_index = value;
    // An unfinished colour is dropped here, as the next byte counts as red again.
    m_write_component = 0;
    m_state = 0;
}

uint8_t VgaDac::ReadData() {
    const uint8_t value = m_entries[m_read_index][m_read_component];
    if (++m_read_component == 3) {
        m_read_component = 0;
        ++m_read_index;
    }
    return value;
}

void VgaDac::WriteData(uint8_t value) {
    m_pending[m_write_component] = value & 0x3f;
    if (++m_write_component == 3) {
        m_write_component = 0;
        SetEntry(m_write_index, m_pending[0], m_pending[1], m_pending[2]);
        ++m_write_index;
    }
}

void VgaDac::SetEntry(int index, uint8_t red, uint8_t green, uint8_t blue) {
    m_entries[index] = {static_cast<uint8_t>(red & 0x3f), static_cast<uint8_t>(green & 0x3f),
                        static_cast<uint8_t>(blue & 0x3f)};
    m_rgb[index] = Intensity(m_entries[index][0]) << 16 | Intensity(m_entries[index][1]) << 8 |
                   Intensity(m_entries[index][2]);
    UpdateShown(index);
}

void VgaDac::UpdateShown(int index) {
    ++m_version;
    if (m_pel_mask == 0xff) {
        m_shown[index] = m_rgb[index];
        return;
    }
    // Under mask 0x0f, entry 3 shows at pixels 0x03, 0x13 and so on to 0xf3, and entry 0x13 at
    // none.
    for (int i = 0; i < 256; ++i) {
        if ((i & m_pel_mask) == index) m_shown[i] = m_rgb[index];
    }
}

}  // namespace pc

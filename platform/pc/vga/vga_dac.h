// The VGA's DAC, its colour table of 256 entries of three 6-bit values.
//
// Ports (IBM VGA technical reference, FreeVGA "DAC Registers"):
//   3C6h Pel Mask (ANDed with every pixel's colour)
//   3C7h write: read index; read: DAC state, 3 after a read index was set, 0 after a write index
//   3C8h write index (reads back the write index)
//   3C9h data: red, green, blue; after the third byte the index moves to the next entry (255
//        wraps to 0), for reads and writes alike. A write keeps the low six bits of the byte.
// An entry written through 3C9h changes after its third byte. A 6-bit value c shows as the
// 8-bit intensity (c x 255 + 31) / 63.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

class VgaDac {
public:
    void Reset();
    void WritePelMask(uint8_t value);
    uint8_t PelMask() const { return m_pel_mask; }
    void WriteReadIndex(uint8_t value);
    void WriteWriteIndex(uint8_t value);
    uint8_t ReadState() const { return m_state; }
    uint8_t ReadWriteIndex() const { return m_write_index; }
    uint8_t ReadData();
    void WriteData(uint8_t value);

    // Sets an entry directly (the BIOS loading its palette).
    void SetEntry(int index, uint8_t red, uint8_t green, uint8_t blue);
    std::array<uint8_t, 3> Entry(int index) const { return m_entries[index]; }
    // 0x00RRGGBB of each pixel value, the pel mask applied.
    const uint32_t* Shown() const { return m_shown.data(); }
    // Changes whenever Shown() does.
    uint64_t Version() const { return m_version; }

private:
    void UpdateShown(int index);

    std::array<std::array<uint8_t, 3>, 256> m_entries{};
    std::array<uint32_t, 256> m_rgb{};
    std::array<uint32_t, 256> m_shown{};
    std::array<uint8_t, 3> m_pending{};
    uint8_t m_pel_mask = 0xff;
    uint8_t m_read_index = 0;
    uint8_t m_write_index = 0;
    uint8_t m_read_component = 0;
    uint8_t m_write_component = 0;
    uint8_t m_state = 0;
    uint64_t m_version = 1;
};

}  // namespace pc

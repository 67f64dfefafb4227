// The graphics kernel's helpers for the VGA's index ports (the port numbers: kit/hardware.h).
#pragma once

#include <cstdint>

#include "kit/hardware.h"
#include "platform/platform.h"

namespace kit::graphics {

// One 16-bit output to an index port: the index in the low byte, the value in the high byte.
constexpr uint16_t IndexedValue(uint8_t index, uint8_t value) {
    return static_cast<uint16_t>(index | value << 8);
}

// The Map Mask as one 16-bit output to the sequencer; the index register is left at 02h.
inline void SetMapMask(uint8_t mask) {
    platform::Out16(kSequencerIndex, IndexedValue(kSeqMapMask, mask));
}

}  // namespace kit::graphics

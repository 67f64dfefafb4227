// The VGA ports and register indexes that the graphics kernel writes.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace kit::graphics {

constexpr uint16_t kAttributePort = 0x3c0;  // index, then data, through one flip-flop
constexpr uint16_t kMiscOutputWrite = 0x3c2;
constexpr uint16_t kSequencerIndex = 0x3c4;
constexpr uint16_t kSequencerData = 0x3c5;
constexpr uint16_t kDacReadIndex = 0x3c7;
constexpr uint16_t kDacWriteIndex = 0x3c8;
constexpr uint16_t kDacData = 0x3c9;
constexpr uint16_t kGraphicsIndex = 0x3ce;
constexpr uint16_t kCrtcIndex = 0x3d4;
constexpr uint16_t kCrtcData = 0x3d5;
constexpr uint16_t kInputStatus1 = 0x3da;

constexpr uint8_t kSeqMapMask = 0x02;
constexpr uint8_t kSeqMemoryMode = 0x04;
constexpr uint8_t kGfxReadMapSelect = 0x04;
constexpr uint8_t kCrtcMaxScanLine = 0x09;
constexpr uint8_t kCrtcStartHigh = 0x0c;
constexpr uint8_t kCrtcStartLow = 0x0d;
constexpr uint8_t kCrtcRetraceEnd = 0x11;
constexpr uint8_t kAttrPanningDisplayOn = 0x33;  // register 13h with bit 5 (display on) set

constexpr uint8_t kRetraceBit = 0x08;  // Input Status 1 bit 3

// One 16-bit output to an index port: the index in the low byte, the value in the high byte.
constexpr uint16_t IndexedValue(uint8_t index, uint8_t value) {
    return static_cast<uint16_t>(index | value << 8);
}

// The Map Mask as one 16-bit output to the sequencer; the index register is left at 02h.
inline void SetMapMask(uint8_t mask) {
    platform::Out16(kSequencerIndex, IndexedValue(kSeqMapMask, mask));
}

}  // namespace kit::graphics

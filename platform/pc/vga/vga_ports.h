// The VGA's ports at their colour addresses, and the register indices that the processor's quiet
// ways take (IBM VGA technical reference; FreeVGA). What each port does is in vga.h.
#pragma once

#include <cstdint>

namespace pc {

constexpr uint16_t kVgaFirstPort = 0x3c0;
constexpr uint16_t kVgaLastPort = 0x3df;
constexpr uint16_t kAttributePort = 0x3c0;
constexpr uint16_t kAttributeRead = 0x3c1;
constexpr uint16_t kMiscWrite = 0x3c2;  // read: Input Status 0
constexpr uint16_t kSeqIndex = 0x3c4;
constexpr uint16_t kSeqData = 0x3c5;
constexpr uint16_t kPelMaskPort = 0x3c6;
constexpr uint16_t kDacReadIndex = 0x3c7;  // read: DAC state
constexpr uint16_t kDacWriteIndex = 0x3c8;
constexpr uint16_t kDacData = 0x3c9;
constexpr uint16_t kFeatureRead = 0x3ca;
constexpr uint16_t kMiscRead = 0x3cc;
constexpr uint16_t kGcIndex = 0x3ce;
constexpr uint16_t kGcData = 0x3cf;
constexpr uint16_t kCrtcIndex = 0x3d4;
constexpr uint16_t kCrtcData = 0x3d5;
constexpr uint16_t kInputStatus1 = 0x3da;  // write: feature control

constexpr uint8_t kSeqMapMask = 0x02;       // sequencer register 02h
constexpr uint8_t kGcReadMapSelect = 0x04;  // graphics controller register 04h

}  // namespace pc

// The PC's ports, register indexes, vectors and BIOS data area offsets that the kit and the
// programs use, one section per device. Every kit layer and program names a port from here, so
// that one number has one name (IBM PC/AT technical reference; IBM VGA technical reference;
// the Intel 8237, 8254 and 8259 data sheets; the Sound Blaster hardware programming guide; the
// FM chip's application manual).
#pragma once

#include <cstdint>

namespace kit {

// ---- VGA -----------------------------------------------------------------------------------
constexpr uint16_t kAttributePort = 0x3c0;  // index, then data, through one flip-flop
constexpr uint16_t kMiscOutputWrite = 0x3c2;
constexpr uint16_t kSequencerIndex = 0x3c4;
constexpr uint16_t kSequencerData = 0x3c5;
constexpr uint16_t kDacReadIndex = 0x3c7;
constexpr uint16_t kDacWriteIndex = 0x3c8;
constexpr uint16_t kDacData = 0x3c9;
constexpr uint16_t kGraphicsIndex = 0x3ce;
constexpr uint16_t kGraphicsData = 0x3cf;
constexpr uint16_t kCrtcIndex = 0x3d4;
constexpr uint16_t kCrtcData = 0x3d5;
constexpr uint16_t kInputStatus1 = 0x3da;

constexpr uint8_t kSeqMapMask = 0x02;
constexpr uint8_t kSeqMemoryMode = 0x04;
constexpr uint8_t kGfxReadMapSelect = 0x04;
constexpr uint8_t kCrtcOverflow = 0x07;
constexpr uint8_t kCrtcMaxScanLine = 0x09;
constexpr uint8_t kCrtcStartHigh = 0x0c;
constexpr uint8_t kCrtcStartLow = 0x0d;
constexpr uint8_t kCrtcRetraceEnd = 0x11;
constexpr uint8_t kCrtcLineCompare = 0x18;
constexpr uint8_t kAttrPanningDisplayOn = 0x33;  // register 13h with bit 5 (display on) set

constexpr uint8_t kRetraceBit = 0x08;  // Input Status 1 bit 3

constexpr uint16_t kVideoSegment = 0xa000;

// ---- interrupt controllers (8259) ------------------------------------------------------------
constexpr uint16_t kPicCommandPort = 0x20;  // master: command; 20h there ends an interrupt
constexpr uint16_t kPicMaskPort = 0x21;     // master: the mask register (bit n masks line n)
constexpr uint16_t kSlavePicCommandPort = 0xa0;
constexpr uint16_t kSlavePicMaskPort = 0xa1;
constexpr uint8_t kEndOfInterrupt = 0x20;     // non-specific end of interrupt
constexpr uint8_t kFirstMasterVector = 0x08;  // IRQ 0 to 7: vectors 08h to 0Fh
constexpr uint8_t kFirstSlaveVector = 0x70;   // IRQ 8 to 15: vectors 70h to 77h

// ---- interval timer (8254) and the system control port ---------------------------------------
constexpr uint16_t kTimer0Port = 0x40;
constexpr uint16_t kTimer2Port = 0x42;
constexpr uint16_t kTimerControlPort = 0x43;
constexpr uint32_t kTimerInputHz = 1193180;
constexpr uint16_t kSystemControlPort = 0x61;  // bit 0 gates channel 2, bit 1 the speaker

// A timer control word: bits 7-6 the channel, bits 5-4 the access, bits 3-1 the mode, bit 0
// binary counting. The modes as the 8254's data sheet names them. (The emulated timer names the
// same fields with the same values, PitAccess and PitMode; a test of the timer holds them
// together.)
enum class TimerAccess : uint8_t { kLatch = 0, kLowByte = 1, kHighByte = 2, kLowThenHigh = 3 };
enum class TimerMode : uint8_t {
    kInterruptOnTerminalCount = 0,
    kOneShot = 1,  // hardware retriggerable one-shot
    kRateGenerator = 2,
    kSquareWave = 3,
    kSoftwareStrobe = 4,
    kHardwareStrobe = 5,
};
constexpr uint8_t TimerControl(int channel, TimerAccess access, TimerMode mode) {
    return static_cast<uint8_t>(channel << 6 | static_cast<int>(access) << 4 |
                                static_cast<int>(mode) << 1);
}

// ---- keyboard controller ----------------------------------------------------------------------
constexpr uint16_t kKeyboardDataPort = 0x60;  // the last scan code (set 1, bit 7 on release)

// ---- DMA controller (8237), channel 1 ---------------------------------------------------------
constexpr uint16_t kDmaChannel1Address = 0x02;
constexpr uint16_t kDmaChannel1Count = 0x03;
constexpr uint16_t kDmaSingleMask = 0x0a;
constexpr uint16_t kDmaMode = 0x0b;
constexpr uint16_t kDmaClearFlipFlop = 0x0c;
constexpr uint16_t kDmaChannel1Page = 0x83;

// ---- Sound Blaster DSP, relative to its base port ---------------------------------------------
constexpr uint16_t kDspResetOffset = 0x06;
constexpr uint16_t kDspReadDataOffset = 0x0a;
constexpr uint16_t kDspWriteOffset = 0x0c;       // read: bit 7 set while busy
constexpr uint16_t kDspReadStatusOffset = 0x0e;  // bit 7 set while a byte waits; acknowledges
constexpr uint16_t kFirstDspBase = 0x210;
constexpr uint16_t kLastDspBase = 0x260;
constexpr uint8_t kDspReady = 0xaa;
constexpr uint8_t kDspDirectOutput = 0x10;
constexpr uint8_t kDspDmaOutput = 0x14;
constexpr uint8_t kDspTimeConstant = 0x40;
constexpr uint8_t kDspHaltDma = 0xd0;
constexpr uint8_t kDspSpeakerOn = 0xd1;
constexpr uint8_t kDspSpeakerOff = 0xd3;

// ---- FM chip at the AdLib ports ---------------------------------------------------------------
constexpr uint16_t kFmIndexPort = 0x388;  // write: register index; read: status
constexpr uint16_t kFmDataPort = 0x389;

// ---- interrupt vectors ------------------------------------------------------------------------
constexpr uint8_t kTimerVector = 0x08;
constexpr uint8_t kKeyboardVector = 0x09;
constexpr uint8_t kCtrlBreakVector = 0x1b;
constexpr uint8_t kDosBreakVector = 0x23;
constexpr uint8_t kEmsVector = 0x67;

// ---- BIOS data area, segment 0040h ------------------------------------------------------------
constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kBdaShiftState = 0x0017;    // bit 2 Ctrl, bit 3 Alt
constexpr uint16_t kBdaKeyboardHead = 0x001a;  // next key to read
constexpr uint16_t kBdaKeyboardTail = 0x001c;  // next free slot
constexpr uint16_t kBdaCrtcPort = 0x0063;
constexpr uint16_t kBdaTickCount = 0x006c;
constexpr uint16_t kBdaPrintScreenStatus = 0x0100;

}  // namespace kit

// The FM chip's register writes, status and timer test.
//
// Ports (YM3812 application manual; AdLib programming guide): 388h write = register index,
// read = status (bit 7 interrupt, bit 6 timer 1 overflow, bit 5 timer 2 overflow); 389h write
// = register value, read = nothing, used only as a delay. Registers used: 01h test / waveform
// select enable, 02h timer 1 start count (80-microsecond steps, overflows past FFh), 04h timer
// control (bit 7 resets the flags, bits 6 and 5 mask timers 1 and 2, bit 0 starts timer 1),
// 08h composite-sine mode and note select, BDh depth and rhythm.
#include "kit/sound/fm_chip.h"

#include "kit/hardware.h"
#include "kit/sound/sound_blaster.h"
#include "platform/platform.h"

namespace kit::sound {

namespace {

// The chip needs about 3.3 microseconds after an index and 23 after a value; a bus read costs
// about a microsecond whatever the processor, so the reads are the waits.
constexpr int kReadsAfterIndex = 6;
constexpr int kReadsAfterValue = 35;

constexpr uint8_t kRegTest = 0x01;
constexpr uint8_t kRegTimer1Count = 0x02;
constexpr uint8_t kRegTimerControl = 0x04;
constexpr uint8_t kRegCompositeSine = 0x08;
constexpr uint8_t kRegDepthRhythm = 0xbd;

constexpr uint8_t kTimersMasked = 0x60;
constexpr uint8_t kResetFlags = 0x80;
constexpr uint8_t kStartTimer1 = 0x21;  // timer 1 started, timer 2 masked
constexpr uint8_t kOneStepCount = 0xff;
constexpr uint8_t kTimer1Overflowed = kFmStatusIrq | kFmStatusTimer1;

constexpr uint8_t kWaveformSelect = 0x20;
constexpr uint8_t kDeepModulationNoRhythm = 0xdf;

// The wait for timer 1's one step of 80 microseconds. A count loop takes no fixed time: on a
// fast processor (and on this machine, where plain computation costs nothing) it ends before
// the overflow, and a present chip would be taken for none. The platform's millisecond delay is
// its finest measured wait; a millisecond is twelve and a half steps, and the overflow flag
// stays set until it is reset, so the longer wait changes nothing but a millisecond of start-up.
void WaitOneTimerStep() { platform::DelayMs(1); }

}  // namespace

void WriteFmRegister(uint8_t index, uint8_t value) {
    platform::Out8(kFmIndexPort, index);
    for (int i = 0; i < kReadsAfterIndex; ++i) platform::In8(kFmIndexPort);
    platform::Out8(kFmDataPort, value);
    for (int i = 0; i < kReadsAfterValue; ++i) platform::In8(kFmDataPort);
}

uint8_t ReadFmStatus() { return platform::In8(kFmIndexPort); }

uint8_t DetectFmChip() {
    WriteFmRegister(kRegTest, 0x00);
    WriteFmRegister(kRegTimerControl, kTimersMasked);
    WriteFmRegister(kRegTimerControl, kResetFlags);
    const uint8_t first = ReadFmStatus();
    WriteFmRegister(kRegTimer1Count, kOneStepCount);
    WriteFmRegister(kRegTimerControl, kStartTimer1);
    WaitOneTimerStep();
    const uint8_t second = ReadFmStatus();
    WriteFmRegister(kRegTimerControl, kTimersMasked);
    WriteFmRegister(kRegTimerControl, kResetFlags);
    return (first & kFmStatusMask) == 0 && (second & kFmStatusMask) == kTimer1Overflowed ? 1 : 0;
}

void InitFmChip() {
    WriteFmRegister(kRegCompositeSine, 0x00);
    WriteFmRegister(kRegTest, kWaveformSelect);
    WriteFmRegister(kRegDepthRhythm, kDeepModulationNoRhythm);
}

void InitSoundKernel() {
    SoundBlasterPresent = DetectSoundBlaster();
    if (DetectFmChip() == 1) InitFmChip();
}

}  // namespace kit::sound

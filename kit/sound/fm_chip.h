// The FM chip (an OPL2, Yamaha YM3812) at the AdLib ports: register writes with the chip's
// waits, the status byte, the timer test that tells whether a chip answers, and the start-up
// values. The sound kernel's start-up routine InitSoundKernel runs the Sound Blaster detection
// and this test; SKIMMER calls it first thing and plays no sound afterwards.
#pragma once

#include <cstdint>

namespace kit::sound {

// Bits of the status byte; bits 4 to 0 carry nothing and every test masks them off.
constexpr uint8_t kFmStatusIrq = 0x80;
constexpr uint8_t kFmStatusTimer1 = 0x40;
constexpr uint8_t kFmStatusTimer2 = 0x20;
constexpr uint8_t kFmStatusMask = 0xe0;

// Index to 388h, six reads of 388h, value to 389h, thirty-five reads of 389h.
void WriteFmRegister(uint8_t index, uint8_t value);
// One read of 388h.
uint8_t ReadFmStatus();
// 1 when timer 1, started at FFh, shows its overflow (status C0h) after one timer step and no
// flag before; 0 otherwise (nothing at the ports reads FFh and fails).
uint8_t DetectFmChip();
// Composite-sine mode off (08h = 00h), waveform select on (01h = 20h), deep amplitude
// modulation and vibrato on with rhythm mode off (BDh = DFh).
void InitFmChip();
// SoundBlasterPresent from DetectSoundBlaster, then InitFmChip when DetectFmChip passes.
void InitSoundKernel();

}  // namespace kit::sound

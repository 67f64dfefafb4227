// The timer-driven sample player: one DGT sample (unsigned 8-bit mono, 80h the zero line, no
// header; of a longer file the first 65520 bytes) looped from the timer interrupt, one byte a tick,
// to the Sound Blaster's DAC (direct output, DSP command 10h) or to the PC speaker (a one-shot
// pulse of timer channel 2 whose length carries the byte). A sample of length L repeats every L + 1
// ticks: after its last byte comes one silent tick in which the position returns to 0.
//
// Calling order: DetectSoundBlaster and store SoundBlasterPresent; LoadSample; StartPlayer;
// SetSampleRate if not 11000 Hz; PlaySample; ...; set PlayerBusy; FreeSample; StopPlayer.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace kit::sound {

// While non-zero the timer handler only acknowledges its interrupt.
extern volatile uint8_t PlayerBusy;
// The byte most recently sent out; 0 at program start.
extern volatile uint8_t LastSample;
// Pulse length in timer clocks for each sample value (speaker output only).
extern std::array<uint8_t, 256> SpeakerCounts;
// The speaker's response curve, 64 for sample value 0 down to 1 for 255.
extern const std::array<uint8_t, 256> SpeakerCurve;
// The longest sample: the largest block that the heap gives (a segment less its last paragraph).
constexpr uint16_t kMaxSampleLength = 65520;
// The length of the block that the last LoadSample allocated and read: the file's length, at
// most kMaxSampleLength, 0 when the file did not open. No caller may play or release more.
extern uint16_t LoadedSampleLength;

// Puts the player's globals back to their values at program start (a program calls it first).
void ResetTimerPlayer();

// Loads the file (name with its extension), or its first kMaxSampleLength bytes, into a new heap
// block of that length, whose address goes into block. 0, or -1 when an I/O error was reported
// (taken and cleared).
int16_t LoadSample(platform::FarPtr& block, std::string_view file_name);
// Releases the block of length bytes. 0, or -1 when an I/O error was pending (cleared).
int16_t FreeSample(platform::FarPtr& block, uint16_t length);
// Installs the handler for SoundBlasterPresent's output on vector 8, idle (PlayerBusy = 1),
// and sets 11000 Hz.
void StartPlayer();
// Rates outside 4000..22000 Hz give 11000 Hz. Without a card it also recomputes SpeakerCounts.
void SetSampleRate(uint16_t rate_hz);
// Plays length bytes of the block in a loop, starting at position start, from the next tick. A
// length of 0 plays nothing.
void PlaySample(platform::FarPtr& block, uint16_t length, uint8_t start);
// Silences the output, sets the BIOS timer rate and puts vector 8 back as StartPlayer found it.
void StopPlayer();
// Timer channel 0 in mode 3 with divisor (0 meaning 65536).
void SetTimerDivisor(uint16_t divisor);
// The interrupt handlers for vector 8.
void DacTimerHandler();
void SpeakerTimerHandler();

}  // namespace kit::sound

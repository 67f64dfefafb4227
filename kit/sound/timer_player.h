// The timer-driven sample player: one DGT sample (unsigned 8-bit mono, 80h the zero line) looped
// from the timer interrupt, one byte a tick, to the Sound Blaster's DAC or the PC speaker.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace kit::sound {

extern volatile uint8_t PlayerBusy;
extern volatile uint8_t LastSample;
extern std::array<uint8_t, 256> SpeakerCounts;
extern const std::array<uint8_t, 256> SpeakerCurve;

int16_t LoadSample(platform::FarPtr& block, std::string_view file_name);
int16_t FreeSample(platform::FarPtr& block, uint16_t length);
void StartPlayer();
void SetSampleRate(uint16_t rate_hz);
void PlaySample(platform::FarPtr& block, uint16_t length, uint8_t start);
void StopPlayer();
void SetTimerDivisor(uint16_t divisor);
void DacTimerHandler();
void SpeakerTimerHandler();

}  // namespace kit::sound

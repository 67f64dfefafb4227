// Sound Blaster detection and DSP commands.
#pragma once

#include <cstdint>

namespace kit::sound {

// The DSP's base port: 210h-260h after a successful scan, 270h after a failed one.
extern uint16_t SoundBlasterBase;
// The result of DetectSoundBlaster, stored by its caller; the timer-driven player reads it.
extern bool SoundBlasterPresent;

bool DetectSoundBlaster();
void WriteDsp(uint8_t value);
void SpeakerOn();
void SpeakerOff();

}  // namespace kit::sound

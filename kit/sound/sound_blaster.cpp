// Sound Blaster detection and the DSP's command port.
//
// DSP ports, relative to the base B: B + 6 reset (write 1 then 0), B + 0Ah read data (AAh after
// a reset), B + 0Ch command/data write and write-buffer status read (bit 7 set: busy), B + 0Eh
// read-buffer status (bit 7 set: a byte waits). Commands used here: D1h speaker on, D3h off.
#include "kit/sound/sound_blaster.h"

#include "kit/hardware.h"
#include "platform/platform.h"

namespace kit::sound {

uint16_t SoundBlasterBase = 0x210;
bool SoundBlasterPresent = false;

namespace {

constexpr int kAttemptsPerBase = 20;
constexpr int kStatusReads = 80;

// One reset at base: the pulse, then up to 80 reads of the read-buffer status, then the data.
// The attempts stand in for the pulse width and the answer delay, which are not timed.
bool ResetAnswers(uint16_t base) {
    platform::Out8(static_cast<uint16_t>(base + kDspResetOffset), 1);
    platform::Out8(static_cast<uint16_t>(base + kDspResetOffset), 0);
    bool waiting = false;
    for (int read = 0; read < kStatusReads && !waiting; ++read) {
        waiting = (platform::In8(static_cast<uint16_t>(base + kDspReadStatusOffset)) & 0x80) != 0;
    }
    return waiting && platform::In8(static_cast<uint16_t>(base + kDspReadDataOffset)) == kDspReady;
}

}  // namespace

bool DetectSoundBlaster() {
    SoundBlasterBase = kFirstDspBase;
    bool found = false;
    int attempts = kAttemptsPerBase;
    while (SoundBlasterBase <= kLastDspBase && !found) {
        found = ResetAnswers(SoundBlasterBase);
        if (!found && --attempts == 0) {
            attempts = kAttemptsPerBase;
            SoundBlasterBase = static_cast<uint16_t>(SoundBlasterBase + 0x10);
        }
    }
    return found;
}

// The wait has no bound: WriteDsp is only used on a DSP that answered the detection.
void WriteDsp(uint8_t value) {
    const auto port = static_cast<uint16_t>(SoundBlasterBase + kDspWriteOffset);
    platform::WaitIn8(port, 0x80, platform::WaitUntil::kEqual, 0);  // while bit 7 (busy) is set
    platform::Out8(port, value);
}

void SpeakerOn() { WriteDsp(kDspSpeakerOn); }
void SpeakerOff() { WriteDsp(kDspSpeakerOff); }

}  // namespace kit::sound

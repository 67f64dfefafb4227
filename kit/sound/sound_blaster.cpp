// Sound Blaster detection and the DSP's command port.
//
// DSP ports, relative to the base B: B + 6 reset (write 1 then 0), B + 0Ah read data (AAh after
// a reset), B + 0Ch command/data write and write-buffer status read (bit 7 set: busy), B + 0Eh
// read-buffer status (bit 7 set: a byte waits). Commands used here: D1h speaker on, D3h off.
#include "kit/sound/sound_blaster.h"

#include "platform/platform.h"

namespace kit::sound {

uint16_t SoundBlasterBase = 0x210;
bool SoundBlasterPresent = false;

namespace {

constexpr uint16_t kFirstBase = 0x210;
constexpr uint16_t kLastBase = 0x260;
constexpr uint16_t kResetPort = 0x6;
constexpr uint16_t kReadDataPort = 0xa;
constexpr uint16_t kWritePort = 0xc;
constexpr uint16_t kReadStatusPort = 0xe;
constexpr uint8_t kReady = 0xaa;
constexpr int kAttemptsPerBase = 20;
constexpr int kStatusReads = 80;
constexpr uint8_t kSpeakerOn = 0xd1;
constexpr uint8_t kSpeakerOff = 0xd3;

// One reset at base: the pulse, then up to 80 reads of the read-buffer status, then the data.
// The attempts stand in for the pulse width and the answer delay, which are not timed.
bool ResetAnswers(uint16_t base) {
    platform::Out8(static_cast<uint16_t>(base + kResetPort), 1);
    platform::Out8(static_cast<uint16_t>(base + kResetPort), 0);
    bool waiting = false;
    for (int read = 0; read < kStatusReads && !waiting; ++read) {
        waiting = (platform::In8(static_cast<uint16_t>(base + kReadStatusPort)) & 0x80) != 0;
    }
    return waiting && platform::In8(static_cast<uint16_t>(base + kReadDataPort)) == kReady;
}

}  // namespace

bool DetectSoundBlaster() {
    SoundBlasterBase = kFirstBase;
    bool found = false;
    int attempts = kAttemptsPerBase;
    while (SoundBlasterBase <= kLastBase && !found) {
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
    const auto port = static_cast<uint16_t>(SoundBlasterBase + kWritePort);
    while ((platform::In8(port) & 0x80) != 0) {
    }
    platform::Out8(port, value);
}

void SpeakerOn() { WriteDsp(kSpeakerOn); }
void SpeakerOff() { WriteDsp(kSpeakerOff); }

}  // namespace kit::sound

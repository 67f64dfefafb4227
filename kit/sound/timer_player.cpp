// The timer-driven sample player.
//
// Ports: 40h timer channel 0 data, 42h channel 2 data, 43h timer control, 61h system control
// (bit 0 gates channel 2, bit 1 connects it to the speaker), 20h the master interrupt
// controller (20h written there ends the interrupt). Vector 8 (IRQ 0) is read and written
// directly at 0000:0020 (offset) and 0000:0022 (segment) with interrupts disabled. The DSP gets
// command 10h (direct output) and the byte at B + 0Ch (sound_blaster.cpp).
#include "kit/sound/timer_player.h"

#include <algorithm>

#include "kit/hardware.h"
#include "kit/sound/sound_blaster.h"

namespace kit::sound {

volatile uint8_t PlayerBusy = 0;
volatile uint8_t LastSample = 0;
std::array<uint8_t, 256> SpeakerCounts{};
uint16_t LoadedSampleLength = 0;

// Sample value -> pulse length on a 1 to 64 scale: flat at both ends, steep in the middle.
const std::array<uint8_t, 256> SpeakerCurve = {
    64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 63, 63, 63, 63, 63, 63,  // 0-15
    63, 63, 63, 63, 63, 63, 62, 62, 62, 62, 62, 62, 62, 62, 62, 62,  // 16-31
    61, 61, 61, 61, 61, 61, 61, 61, 61, 60, 60, 60, 60, 60, 60, 60,  // 32-47
    60, 60, 60, 59, 59, 59, 59, 59, 59, 59, 59, 59, 59, 58, 58, 58,  // 48-63
    58, 58, 58, 58, 58, 58, 58, 57, 57, 57, 57, 57, 57, 57, 57, 57,  // 64-79
    57, 56, 56, 56, 56, 56, 56, 56, 56, 55, 55, 55, 55, 55, 54, 54,  // 80-95
    54, 54, 53, 53, 53, 53, 52, 52, 52, 51, 51, 50, 50, 49, 49, 48,  // 96-111
    48, 47, 46, 45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33,  // 112-127
    32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17,  // 128-143
    17, 16, 16, 15, 15, 14, 14, 13, 13, 13, 12, 12, 12, 12, 11, 11,  // 144-159
    11, 11, 10, 10, 10, 10, 10, 9,  9,  9,  9,  9,  9,  9,  9,  9,   // 160-175
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  7,  7,  7,  7,   // 176-191
    7,  7,  7,  6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  5,  5,   // 192-207
    5,  5,  5,  5,  5,  5,  5,  5,  4,  4,  4,  4,  4,  4,  4,  4,   // 208-223
    4,  4,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  2,  2,  2,  2,   // 224-239
    2,  2,  2,  2,  2,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,   // 240-255
};

namespace {

constexpr uint16_t kTimerVectorOffset = kTimerVector * 4;  // vector 8 at 0000:0020
constexpr int kDspStatusReads = 256;
constexpr uint16_t kDefaultRateHz = 11000;

// The state the handlers share with the main thread; changed only under PlayerBusy.
platform::FarPtr g_sample;
volatile uint16_t g_position = 0;
uint16_t g_last_index = 0;
bool g_silent = false;  // the sample played is empty
platform::FarPtr g_saved_timer_vector;

platform::FarPtr ReadTimerVector() {
    return platform::FarPtr{platform::PeekW(0, kTimerVectorOffset),
                            platform::PeekW(0, kTimerVectorOffset + 2)};
}

void WriteTimerVector(platform::FarPtr handler) {
    platform::PokeW(0, kTimerVectorOffset, handler.offset);
    platform::PokeW(0, kTimerVectorOffset + 2, handler.segment);
}

uint8_t SampleByteAt(uint16_t position) {
    return platform::PeekB(g_sample.segment, static_cast<uint16_t>(g_sample.offset + position));
}

// Speaker output: channel 2 ends up in mode 0 with one-byte counts, so that every byte written
// to port 42h is a new one-shot; channel 0 is left in mode 2 until SetSampleRate sets mode 3.
// The control words, in the order written: B6h (channel 2, low then high byte, mode 3), B0h
// (channel 2, low then high, mode 0), 34h (channel 0, low then high, mode 2), then a count of
// 0 (65536) for channel 2 in two bytes, and 90h (channel 2, low byte only, mode 0).
constexpr uint8_t kChannel2SquareWave =
    TimerControl(2, TimerAccess::kLowThenHigh, TimerMode::kSquareWave);
constexpr uint8_t kChannel2OneShot =
    TimerControl(2, TimerAccess::kLowThenHigh, TimerMode::kInterruptOnTerminalCount);
constexpr uint8_t kChannel0RateGenerator =
    TimerControl(0, TimerAccess::kLowThenHigh, TimerMode::kRateGenerator);
constexpr uint8_t kChannel2OneShotLowByte =
    TimerControl(2, TimerAccess::kLowByte, TimerMode::kInterruptOnTerminalCount);
static_assert(kChannel2SquareWave == 0xb6 && kChannel2OneShot == 0xb0 &&
              kChannel0RateGenerator == 0x34 && kChannel2OneShotLowByte == 0x90);

void SetUpSpeaker() {
    platform::Out8(kSystemControlPort, static_cast<uint8_t>(platform::In8(kSystemControlPort) | 3));
    platform::Out8(kTimerControlPort, kChannel2SquareWave);
    platform::Out8(kTimerControlPort, kChannel2OneShot);
    platform::Out8(kTimerControlPort, kChannel0RateGenerator);
    platform::Out8(kTimer2Port, 0);
    platform::Out8(kTimer2Port, 0);
    platform::Out8(kTimerControlPort, kChannel2OneShotLowByte);
}

}  // namespace

void ResetTimerPlayer() {
    PlayerBusy = 0;
    LastSample = 0;
    SpeakerCounts.fill(0);
    LoadedSampleLength = 0;
    g_sample = {};
    g_position = 0;
    g_last_index = 0;
    g_silent = false;
    g_saved_timer_vector = {};
}

int16_t LoadSample(platform::FarPtr& block, std::string_view file_name) {
    const platform::FileHandle file = platform::FileOpen(file_name);
    // A file of the largest block or longer gives its first kMaxSampleLength bytes: its length
    // taken modulo 65536 would give an empty sample for 64 KB and a block larger than any the
    // heap can give (runtime error 203) just below.
    const uint32_t file_size = platform::FileSize(file);
    const auto length = static_cast<uint16_t>(std::min<uint32_t>(file_size, kMaxSampleLength));
    block = platform::HeapAllocate(length);
    platform::FileRead(file, block, length);
    platform::FileClose(file);
    LoadedSampleLength = length;
    return platform::TakeIoError() != 0 ? -1 : 0;
}

int16_t FreeSample(platform::FarPtr& block, uint16_t length) {
    platform::HeapRelease(block, length);
    return platform::TakeIoError() != 0 ? -1 : 0;
}

void SetTimerDivisor(uint16_t divisor) {
    // 36h: channel 0, low then high byte, mode 3 (square wave), binary.
    constexpr uint8_t kChannel0SquareWave =
        TimerControl(0, TimerAccess::kLowThenHigh, TimerMode::kSquareWave);
    static_assert(kChannel0SquareWave == 0x36);
    platform::Out8(kTimerControlPort, kChannel0SquareWave);
    platform::Out8(kTimer0Port, static_cast<uint8_t>(divisor & 0xff));
    platform::Out8(kTimer0Port, static_cast<uint8_t>(divisor >> 8));
}

void SetSampleRate(uint16_t rate_hz) {
    if (rate_hz > 22000 || rate_hz < 4000) rate_hz = kDefaultRateHz;
    const auto divisor = static_cast<uint16_t>(kTimerInputHz / rate_hz);
    if (!SoundBlasterPresent) {
        const auto half = static_cast<uint16_t>(divisor / 2);
        for (size_t i = 0; i < SpeakerCounts.size(); ++i) {
            SpeakerCounts[i] = static_cast<uint8_t>((SpeakerCurve[i] - 1u) * half / 55u + 1u);
        }
    }
    SetTimerDivisor(divisor);
}

void StartPlayer() {
    PlayerBusy = 1;
    platform::DisableInterrupts();
    g_saved_timer_vector = ReadTimerVector();
    if (SoundBlasterPresent) {
        SpeakerOn();
        WriteTimerVector(platform::RegisterInterruptHandler(&DacTimerHandler));
    } else {
        SetUpSpeaker();
        WriteTimerVector(platform::RegisterInterruptHandler(&SpeakerTimerHandler));
    }
    platform::EnableInterrupts();
    SetSampleRate(kDefaultRateHz);
}

void PlaySample(platform::FarPtr& block, uint16_t length, uint8_t start) {
    PlayerBusy = 1;
    g_position = start;
    g_sample = block;
    // An empty sample plays nothing: its last index would otherwise wrap to FFFFh and the player
    // would loop through 64 KB of whatever follows the block.
    g_silent = length == 0;
    g_last_index = g_silent ? 0 : static_cast<uint16_t>(length - 1);
    PlayerBusy = 0;
}

void StopPlayer() {
    if (SoundBlasterPresent) {
        SpeakerOff();
    } else {
        platform::Out8(kSystemControlPort,
                       static_cast<uint8_t>(platform::In8(kSystemControlPort) & 0xfc));
    }
    SetTimerDivisor(0);
    platform::DisableInterrupts();
    WriteTimerVector(g_saved_timer_vector);
    platform::EnableInterrupts();
}

namespace {

// One tick of the player, shared by both outputs: the loop with its silent tick, LastSample and
// the end of interrupt. send puts the byte out and says whether it went; a byte that did not go
// is tried again in the next tick.
template <typename Send>
void PlayerTick(Send send) {
    if (PlayerBusy == 0 && !g_silent) {
        if (g_position > g_last_index) {
            g_position = 0;
        } else {
            const uint8_t value = SampleByteAt(g_position);
            LastSample = value;
            if (send(value)) g_position = static_cast<uint16_t>(g_position + 1);
        }
    }
    platform::Out8(kPicCommandPort, kEndOfInterrupt);
}

}  // namespace

// Runs with interrupts disabled, as the processor entered it. The DSP's write status is waited
// for at most 256 reads, so that a tick cannot grow without limit.
void DacTimerHandler() {
    PlayerTick([](uint8_t value) {
        const auto port = static_cast<uint16_t>(SoundBlasterBase + kDspWriteOffset);
        platform::Out8(port, kDspDirectOutput);
        bool ready = false;
        for (int read = 0; read < kDspStatusReads && !ready; ++read) {
            ready = (platform::In8(port) & 0x80) == 0;
        }
        if (ready) platform::Out8(port, value);
        return ready;
    });
}

// Each write to port 42h restarts channel 2's one-shot: the speaker line is low for
// SpeakerCounts[value] clocks, then high until the next tick.
void SpeakerTimerHandler() {
    PlayerTick([](uint8_t value) {
        platform::Out8(kTimer2Port, 0);
        platform::Out8(kTimer2Port, SpeakerCounts[value]);
        return true;
    });
}

}  // namespace kit::sound

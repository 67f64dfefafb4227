// The sound output: the mixer's 48 000 Hz mono 16-bit samples queued to the default audio
// device from the machine's thread. The device starts once kTargetNs of sound waits, so it never
// starts on an empty queue, and stops to wait for that much again if it ever runs dry (the
// machine's thread was held up). While it plays, the device's clock paces the machine: at each
// sync the host sleeps until only kTargetNs is left in the queue, so the queue neither grows nor
// empties however the device's clock and the host's drift apart. A queue that still grows past
// kLimitNs loses the excess, so the delay from the machine to the loudspeaker stays under 60 ms:
// at most kLimitNs in the queue plus the device's own buffer of kDeviceFrames.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/pc/time.h"

namespace host {

class SdlAudio {
public:
    static constexpr int kRateHz = 48000;
    static constexpr int kDeviceFrames = 512;  // the device's own buffer: 10.7 ms
    static constexpr pc::TimeNs kTargetNs = 30'000'000;
    static constexpr pc::TimeNs kLimitNs = 48'000'000;
    // The longest sleep at one sync: a device that stops taking samples slows the machine
    // instead of freezing it.
    static constexpr pc::TimeNs kMaxSleepNs = 15'000'000;

    struct Stats {
        uint64_t queued_samples = 0;
        uint64_t dropped_samples = 0;
        uint64_t underruns = 0;  // times the playing device found its queue empty
        uint64_t level_checks = 0;
        double level_sum_ms = 0;  // for the mean level at the syncs
    };

    SdlAudio() = default;
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Opens the default device; false with the reason when there is none (the run goes on
    // silently).
    bool Open(std::string& error);
    bool IsOpen() const { return m_device != 0; }
    void Queue(const int16_t* samples, size_t count);
    // At each sync: starts the device once the queue is primed, stops it when it ran dry.
    void Update();
    // While the device plays: how long to sleep before the machine goes on.
    pc::TimeNs SleepNs() const;
    bool Playing() const { return m_playing; }
    // While the device plays: how much sound the queue lacks (the machine is behind).
    pc::TimeNs BehindNs() const;
    // Lets what is queued play out, for at most max_wait_ms.
    void Drain(int max_wait_ms);
    pc::TimeNs QueuedNs() const;
    const Stats& GetStats() const { return m_stats; }
    int DeviceFrames() const { return m_device_frames; }

private:
    SDL_AudioDeviceID m_device = 0;
    bool m_audio_started = false;
    bool m_playing = false;
    int m_device_frames = 0;
    Stats m_stats;
};

}  // namespace host

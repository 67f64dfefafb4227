// The sound output: the mixer's 48 000 Hz mono 16-bit samples queued to the default audio
// device from the machine's thread. The device starts once kTargetNs of sound waits, so it never
// starts on an empty queue; from then on Regulate keeps the queue near that level by nudging the
// pace of the machine (the device's clock and the wall clock drift apart slowly), and a queue
// that grows past kLimitNs loses the excess, so the delay from machine to loudspeaker stays
// bounded.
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
    static constexpr pc::TimeNs kLimitNs = 45'000'000;
    // The largest pace correction at one sync: 0.5 ms per 5 ms, a tenth of the speed.
    static constexpr pc::TimeNs kMaxCorrectionNs = 500'000;

    struct Stats {
        uint64_t queued_samples = 0;
        uint64_t dropped_samples = 0;
        uint64_t underruns = 0;      // syncs that found the running device's queue empty
        uint64_t level_checks = 0;
        double level_sum_ms = 0;     // for the mean level at the syncs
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
    // At each sync: starts the device once the queue is primed; returns the shift for the pacer
    // (positive: hold the machine back).
    pc::TimeNs Regulate();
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

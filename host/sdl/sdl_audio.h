// The sound output: the mixer's 48 000 Hz mono 16-bit samples queued to the default audio
// device from the machine's thread. The device starts once kTargetNs of sound waits, so it never
// starts on an empty queue, and stops to wait for that much again if it ever runs dry (the
// machine's thread was held up). While it plays, the device's clock paces the machine: at each
// sync the host sleeps until only kTargetNs is left in the queue, so the queue neither grows nor
// empties however the device's clock and the host's drift apart. A queue that still grows past
// kLimitNs loses the excess, so the delay from the machine to the loudspeaker stays under 60 ms:
// at most kLimitNs in the queue plus the device's own buffer of kDeviceFrames.
//
// Away from speed 1 the sound goes through a time stretcher first, so that it keeps pace with
// the machine with its pitch kept. The stretcher hands its sound over in pieces (up to 82 ms at
// the slow speeds), so the queue's target then grows by one piece, to leave the machine the
// time to make the next one, and its limit and the longest sleep by what comes in at once. A build
// without the stretcher mutes the sound away from speed 1. Wherever the sound stops or its stream
// is broken (pause, step, fast forward, a change between speed 1 and another), what is queued fades
// out within kFadeNs and the next sound fades in, so that no step in the waveform clicks.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/sdl/time_stretch.h"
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
    static constexpr pc::TimeNs kFadeNs = 5'000'000;

    struct Stats {
        uint64_t queued_samples = 0;
        uint64_t dropped_samples = 0;
        uint64_t underruns = 0;  // times the playing device found its queue empty
        uint64_t level_checks = 0;
        double level_sum_ms = 0;  // for the mean level at the syncs
    };

    SdlAudio() : m_stretch(kRateHz) {}
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Opens the default device; false with the reason when there is none (the run goes on
    // silently).
    bool Open(std::string& error);
    bool IsOpen() const { return m_device != 0; }
    void Queue(const int16_t* samples, size_t count);
    // The machine's speed (2^speed_log2), and the machine time whose sound comes in one piece
    // (the sync period).
    void SetSpeed(int speed_log2, pc::TimeNs piece_ns);
    // Whether the sound is heard at the current speed (false away from 1 without a stretcher).
    bool Audible() const { return m_speed_log2 == 0 || TimeStretch::Available(); }
    // While muted nothing is queued; what was queued fades out.
    void SetMuted(bool muted);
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
    // The queue's target and limit, and the longest sleep, at the current speed.
    pc::TimeNs TargetNs() const { return kTargetNs + StretchPieceNs(); }
    pc::TimeNs LimitNs() const { return kLimitNs + 2 * StretchPieceNs() + SyncSoundNs(); }
    pc::TimeNs MaxSleepNs() const { return kMaxSleepNs + StretchPieceNs() + SyncSoundNs(); }
    // The longest piece of sound the stretcher hands over (0 at speed 1), and the wall time of
    // the sound that comes in at one sync.
    pc::TimeNs StretchPieceNs() const;
    pc::TimeNs SyncSoundNs() const;
    void Enqueue(const int16_t* samples, size_t count, bool ending = false);
    void Remember(const int16_t* samples, size_t count);
    // The queue fades out within kFadeNs and ends there; the next sound fades in.
    void BreakStream();

    SDL_AudioDeviceID m_device = 0;
    bool m_audio_started = false;
    bool m_playing = false;
    int m_device_frames = 0;
    Stats m_stats;
    int m_speed_log2 = 0;
    pc::TimeNs m_piece_ns = 0;
    bool m_muted = false;
    bool m_expect_dry = false;  // the queue was ended on purpose: running dry is no underrun
    size_t m_fade_in_left = 0;  // samples of the next sound still to fade in
    TimeStretch m_stretch;
    std::vector<int16_t> m_stretched;
    std::vector<int16_t> m_faded;
    // The last samples queued, newest at m_history_end: those still in the queue when it fades.
    std::vector<int16_t> m_history;
    size_t m_history_end = 0;
};

}  // namespace host

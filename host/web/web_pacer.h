// Holds machine time to the page's clocks. In a page the machine cannot sleep: it runs in
// bursts, one for each animation frame the browser draws, and gives the page back between them.
// At the start of a burst the pacer sets how far machine time may go; at each frame's end and
// at each sync the host asks whether the burst is over.
//
// Machine time follows the animation frames' times (the display's clock), so that the bursts
// are as even as the display's frames. While the sound plays, the audio clock steers it: each
// burst corrects a share of how far the queue ahead of the loudspeaker is from kAudioLeadNs,
// so that the queue neither grows nor runs dry however the two clocks drift apart, and a queue
// off by more than kAudioResyncNs (the sound has just started, or ran dry) is set right at once.
// Without sound (before the page's first click or key, or without an audio output) the display's
// clock alone paces; a machine that fell behind (a busy page, a tab in the background) catches
// up by at most kMaxLagNs and forgets the rest. A burst that takes more than kMaxBurstWallNs of
// wall time ends early, so that a machine that cannot keep up slows down instead of freezing the
// page.
//
// A burst ends with the frame that ends nearest its target: the first that ends no more than
// half a frame period before it. When the two rates agree (a program at 59.98 Hz on a 60 Hz
// display) each animation frame of the page thus shows the next frame of the machine, and the
// rates' difference shows only as one frame shown twice every so often (50 s there). Only when
// no frame ends at all (a display that shows nothing) does a burst end at the first sync a whole
// frame period past its target.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/pc/time.h"

namespace host::web {

class WebPacer {
public:
    // Machine time between two syncs: the page's keys are read, and the burst's end checked, this
    // often.
    static constexpr pc::TimeNs kSyncPeriodNs = 5'000'000;
    static constexpr pc::TimeNs kAudioLeadNs = 60'000'000;
    static constexpr pc::TimeNs kAudioResyncNs = 30'000'000;
    static constexpr int kAudioSteerShare = 32;  // each burst corrects 1/32 of the queue's error
    static constexpr pc::TimeNs kMaxLagNs = 50'000'000;
    static constexpr pc::TimeNs kMaxBurstWallNs = 12'000'000;
    // The frame period assumed until two frames have ended, and the longest taken as one.
    static constexpr pc::TimeNs kDefaultFramePeriodNs = 16'683'000;
    static constexpr pc::TimeNs kMaxFramePeriodNs = 50'000'000;

    struct Stats {
        uint64_t bursts = 0;
        uint64_t cut_bursts = 0;     // bursts that ended at kMaxBurstWallNs, short of their target
        uint64_t audio_resyncs = 0;  // times the queue was set right at once
        pc::TimeNs dropped_ns = 0;   // machine time forgotten after pauses
    };

    // A burst starts. display_ns is the time of the animation frame it belongs to and wall_ns the
    // time now (one clock, any epoch); audio_queued_ns is how much sound waits ahead of the
    // loudspeaker, nothing when no sound plays.
    void StartBurst(pc::TimeNs machine_ns, pc::TimeNs display_ns, pc::TimeNs wall_ns,
                    std::optional<pc::TimeNs> audio_queued_ns);
    // At the end of a frame (at machine time machine_ns): whether the burst ends with it.
    bool EndsWithFrame(pc::TimeNs machine_ns, pc::TimeNs wall_ns);
    // At a sync: whether the burst is over (a frame period past its target with no frame to end
    // with, or the burst used its wall time).
    bool BurstDone(pc::TimeNs machine_ns, pc::TimeNs wall_ns);
    pc::TimeNs FramePeriodNs() const { return m_frame_period_ns; }
    // The machine time the current burst runs to.
    pc::TimeNs TargetNs() const { return m_target_ns; }
    const Stats& GetStats() const { return m_stats; }

private:
    bool OutOfWallTime(pc::TimeNs wall_ns);

    bool m_started = false;
    pc::TimeNs m_origin_ns = 0;  // display time minus machine time when in step
    pc::TimeNs m_target_ns = 0;
    pc::TimeNs m_burst_wall_ns = 0;
    pc::TimeNs m_last_frame_ns = -1;
    pc::TimeNs m_frame_period_ns = kDefaultFramePeriodNs;
    bool m_cut = false;
    Stats m_stats;
};

}  // namespace host::web

// Holds machine time to the page's clocks. In a page the machine cannot sleep: it runs in
// bursts, one for each animation frame the browser draws, and gives the page back between them.
// At the start of a burst the pacer sets how far machine time may go; at each sync the host asks
// whether the burst is over.
//
// While the sound plays, the audio clock paces: a burst makes as much sound as keeps kAudioLeadNs
// queued ahead of the loudspeaker, so the queue neither grows nor runs dry however the audio
// clock and the display's drift apart. Without sound (before the page's first click or key, or
// without an audio output) the wall clock paces: machine time follows it, and a machine that fell
// behind (a busy page, a tab in the background) catches up by at most kMaxLagNs and forgets the
// rest. A burst that takes more than kMaxBurstWallNs of wall time ends early, so that a machine
// that cannot keep up slows down instead of freezing the page.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/pc/time.h"

namespace host::web {

class WebPacer {
public:
    static constexpr pc::TimeNs kAudioLeadNs = 60'000'000;
    static constexpr pc::TimeNs kMaxLagNs = 50'000'000;
    static constexpr pc::TimeNs kMaxBurstWallNs = 12'000'000;

    struct Stats {
        uint64_t bursts = 0;
        uint64_t cut_bursts = 0;    // bursts that ended at kMaxBurstWallNs, short of their target
        pc::TimeNs dropped_ns = 0;  // machine time forgotten after pauses (wall pacing)
    };

    // A burst starts at the given machine and wall time (any epoch); audio_queued_ns is how much
    // sound waits ahead of the loudspeaker, nothing when no sound plays.
    void StartBurst(pc::TimeNs machine_ns, pc::TimeNs wall_ns,
                    std::optional<pc::TimeNs> audio_queued_ns);
    // At a sync: whether the burst is over (the machine reached its target, or the burst used its
    // wall time).
    bool BurstDone(pc::TimeNs machine_ns, pc::TimeNs wall_ns);
    // The machine time the current burst runs to.
    pc::TimeNs TargetNs() const { return m_target_ns; }
    const Stats& GetStats() const { return m_stats; }

private:
    bool m_started = false;
    pc::TimeNs m_origin_ns = 0;  // wall time minus machine time when in step
    pc::TimeNs m_target_ns = 0;
    pc::TimeNs m_burst_wall_ns = 0;
    bool m_cut = false;
    Stats m_stats;
};

}  // namespace host::web

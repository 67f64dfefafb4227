// Holds machine time to wall time. The machine runs in bursts between two sync points; at each
// one the pacer says how long to sleep so that machine time does not run ahead of the wall
// clock. A machine that fell behind (the host was busy, the window was dragged, the process was
// stopped) catches up by at most kMaxLagNs and forgets the rest, so it never races through a
// long pause nor freezes after one.
#pragma once

#include "platform/pc/time.h"

namespace host {

class Pacer {
public:
    static constexpr pc::TimeNs kMaxLagNs = 25'000'000;
    // No single sleep is longer than this, whatever the clocks say.
    static constexpr pc::TimeNs kMaxSleepNs = 100'000'000;

    // The time to sleep now, given the machine's clock and the wall clock (any epoch).
    pc::TimeNs SleepNs(pc::TimeNs machine_ns, pc::TimeNs wall_ns);
    // Another clock (the sound device's) paced the machine: machine_ns and wall_ns are in step
    // now, and pacing goes on from there.
    void Resync(pc::TimeNs machine_ns, pc::TimeNs wall_ns);
    // How far the machine was behind the wall clock at the last SleepNs (0 when in step).
    pc::TimeNs BehindNs() const { return m_behind_ns; }
    // Machine time lost to long pauses so far.
    pc::TimeNs DroppedNs() const { return m_dropped_ns; }

private:
    bool m_started = false;
    pc::TimeNs m_origin_ns = 0;  // wall time minus machine time when in step
    pc::TimeNs m_dropped_ns = 0;
    pc::TimeNs m_behind_ns = 0;
};

}  // namespace host

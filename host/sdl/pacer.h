// Holds machine time to wall time at the machine's speed (machine time runs 2^speed_log2 times
// as fast as the wall clock). The machine runs in bursts between two sync points; at each one
// the pacer says how long to sleep so that machine time does not run ahead of the wall clock. A
// machine that fell behind (the host was busy, the window was dragged, the process was stopped)
// catches up by at most kMaxLagNs of wall time and forgets the rest, so it never races through
// a long pause nor freezes after one.
#pragma once

#include "platform/pc/time.h"

namespace host {

// The host's steady clock, in nanoseconds from any epoch: the wall clock of the pace and of the
// window's frame log.
pc::TimeNs WallNs();

class Pacer {
public:
    static constexpr pc::TimeNs kMaxLagNs = 25'000'000;
    // A sleep that holds the machine back goes on this much longer, which leaves the machine
    // this far behind: the syncs that follow catch up without sleeping, so that with syncs every
    // 5 ms the process wakes once every three syncs instead of at each one. The machine still
    // never runs ahead, and the lag stays well within kMaxLagNs.
    static constexpr pc::TimeNs kWakeSlackNs = 10'000'000;
    // The sleep for a sync at which the machine is sleep_ns ahead (of the wall clock, or of the
    // sound device's queue): none when it is not ahead, and sleep_ns + kWakeSlackNs when it is.
    static constexpr pc::TimeNs WithSlackNs(pc::TimeNs sleep_ns) {
        return sleep_ns > 0 ? sleep_ns + kWakeSlackNs : 0;
    }
    // No single sleep is longer than this, whatever the clocks say.
    static constexpr pc::TimeNs kMaxSleepNs = 100'000'000;

    // The time to sleep now, given the machine's clock and the wall clock (any epoch).
    pc::TimeNs SleepNs(pc::TimeNs machine_ns, pc::TimeNs wall_ns);
    // Another clock (the sound device's) paced the machine: machine_ns and wall_ns are in step
    // now, and pacing goes on from there.
    void Resync(pc::TimeNs machine_ns, pc::TimeNs wall_ns);
    // The machine's speed from now on; pacing goes on from the next SleepNs at the new speed.
    void SetSpeed(int speed_log2);
    int SpeedLog2() const { return m_speed_log2; }
    // The machine was not paced for a while (paused, stepped, fast-forwarded): pacing starts
    // again at the next SleepNs, with nothing to catch up.
    void Restart() { m_started = false; }
    // How far the machine was behind the wall clock at the last SleepNs, in wall time (0 when
    // in step).
    pc::TimeNs BehindNs() const { return m_behind_ns; }
    // Machine time lost to long pauses so far.
    pc::TimeNs DroppedNs() const { return m_dropped_ns; }

private:
    bool m_started = false;
    int m_speed_log2 = 0;
    pc::TimeNs m_machine_origin_ns = 0;  // a moment when the two clocks were in step
    pc::TimeNs m_wall_origin_ns = 0;
    pc::TimeNs m_dropped_ns = 0;
    pc::TimeNs m_behind_ns = 0;
};

}  // namespace host

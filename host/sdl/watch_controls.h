// The watching controls of the window: pause, frame step, slow motion and fast forward. They
// change how the host paces the machine and nothing else: machine time runs on the machine's own
// clock, so a run's frames and sound are the same at any speed and only their pacing differs.
#pragma once

#include <string>

#include "platform/pc/time.h"

namespace host {

// Machine time runs 2^speed_log2 times as fast as the wall clock: from 1/8 (-3) to 8 (3).
constexpr int kMinSpeedLog2 = -3;
constexpr int kMaxSpeedLog2 = 3;

// The wall time that machine_ns of machine time takes at the speed, and back.
constexpr pc::TimeNs MachineToWallNs(pc::TimeNs machine_ns, int speed_log2) {
    return speed_log2 >= 0 ? machine_ns >> speed_log2 : machine_ns * (pc::TimeNs{1} << -speed_log2);
}
constexpr pc::TimeNs WallToMachineNs(pc::TimeNs wall_ns, int speed_log2) {
    return MachineToWallNs(wall_ns, -speed_log2);
}

// "1/8" ... "1/2", "1", "2" ... "8".
std::string SpeedText(int speed_log2);

class WatchControls {
public:
    WatchControls(int speed_log2, bool paused);

    void TogglePause();
    // Pauses if needed; the machine then runs to its next vertical retrace and stops there.
    // Steps asked for before the machine got there are each one more frame.
    void Step();
    // The machine reached the retrace that a step runs to.
    void StepDone() {
        if (m_steps > 0) --m_steps;
    }
    void Slower();
    void Faster();
    // Fast forward lasts as long as its key is held, paused or not; then the state before holds.
    void SetFastForward(bool held) { m_fast_forward = held; }

    bool Paused() const { return m_paused; }
    bool Stepping() const { return m_steps > 0; }
    bool FastForward() const { return m_fast_forward; }
    int SpeedLog2() const { return m_speed_log2; }
    // Whether the machine runs now: not paused, stepping, or fast-forwarding.
    bool Running() const { return !m_paused || m_steps > 0 || m_fast_forward; }
    // Whether the machine runs held to the wall clock at its speed, with its sound.
    bool Paced() const { return !m_paused && !m_fast_forward; }

    // The window's title: the program's own, and the state when it is not plain running at
    // speed 1: "TAPESTRY - paused, speed 1/4". `silent` adds that the sound is off at this speed.
    std::string Title(const std::string& program_title, bool silent) const;

private:
    int m_speed_log2;
    bool m_paused;
    int m_steps = 0;  // frames still to run before the machine stops
    bool m_fast_forward = false;
};

}  // namespace host

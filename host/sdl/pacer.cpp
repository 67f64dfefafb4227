#include "host/sdl/pacer.h"

#include <algorithm>
#include <chrono>

#include "host/sdl/watch_controls.h"

namespace host {

pc::TimeNs WallNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

pc::TimeNs Pacer::SleepNs(pc::TimeNs machine_ns, pc::TimeNs wall_ns) {
    if (!m_started) Resync(machine_ns, wall_ns);
    const pc::TimeNs lead_ns = m_wall_origin_ns +
                               MachineToWallNs(machine_ns - m_machine_origin_ns, m_speed_log2) -
                               wall_ns;
    m_behind_ns = std::clamp<pc::TimeNs>(-lead_ns, 0, kMaxLagNs);
    if (lead_ns < -kMaxLagNs) {
        const pc::TimeNs forget_ns = -kMaxLagNs - lead_ns;
        m_wall_origin_ns += forget_ns;
        m_dropped_ns += WallToMachineNs(forget_ns, m_speed_log2);
        return 0;
    }
    return std::clamp<pc::TimeNs>(lead_ns, 0, kMaxSleepNs);
}

void Pacer::Resync(pc::TimeNs machine_ns, pc::TimeNs wall_ns) {
    m_started = true;
    m_machine_origin_ns = machine_ns;
    m_wall_origin_ns = wall_ns;
}

void Pacer::SetSpeed(int speed_log2) {
    if (speed_log2 == m_speed_log2) return;
    m_speed_log2 = speed_log2;
    m_started = false;
}

}  // namespace host

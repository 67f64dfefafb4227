#include "host/sdl/pacer.h"

#include <algorithm>

namespace host {

pc::TimeNs Pacer::SleepNs(pc::TimeNs machine_ns, pc::TimeNs wall_ns) {
    if (!m_started) {
        m_started = true;
        m_origin_ns = wall_ns - machine_ns;
    }
    const pc::TimeNs lead_ns = machine_ns + m_origin_ns - wall_ns;
    m_behind_ns = std::clamp<pc::TimeNs>(-lead_ns, 0, kMaxLagNs);
    if (lead_ns < -kMaxLagNs) {
        const pc::TimeNs forget_ns = -kMaxLagNs - lead_ns;
        m_origin_ns += forget_ns;
        m_dropped_ns += forget_ns;
        return 0;
    }
    return std::clamp<pc::TimeNs>(lead_ns, 0, kMaxSleepNs);
}

void Pacer::Resync(pc::TimeNs machine_ns, pc::TimeNs wall_ns) {
    m_started = true;
    m_origin_ns = wall_ns - machine_ns;
}

}  // namespace host

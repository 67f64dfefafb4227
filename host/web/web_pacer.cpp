#include "host/web/web_pacer.h"

#include <algorithm>

namespace host::web {

void WebPacer::StartBurst(pc::TimeNs machine_ns, pc::TimeNs wall_ns,
                          std::optional<pc::TimeNs> audio_queued_ns) {
    ++m_stats.bursts;
    m_burst_wall_ns = wall_ns;
    m_cut = false;
    if (audio_queued_ns) {
        // The sound's clock paces; the wall clock follows it, so that pacing goes on from here
        // should the sound stop.
        m_target_ns = machine_ns + std::max<pc::TimeNs>(kAudioLeadNs - *audio_queued_ns, 0);
        m_origin_ns = wall_ns - m_target_ns;
        m_started = true;
        return;
    }
    if (!m_started) {
        m_started = true;
        m_origin_ns = wall_ns - machine_ns;
    }
    m_target_ns = wall_ns - m_origin_ns;
    if (m_target_ns - machine_ns > kMaxLagNs) {
        const pc::TimeNs forget_ns = m_target_ns - machine_ns - kMaxLagNs;
        m_origin_ns += forget_ns;
        m_target_ns -= forget_ns;
        m_stats.dropped_ns += forget_ns;
    }
}

bool WebPacer::BurstDone(pc::TimeNs machine_ns, pc::TimeNs wall_ns) {
    if (machine_ns >= m_target_ns) return true;
    if (wall_ns - m_burst_wall_ns < kMaxBurstWallNs) return false;
    if (!m_cut) {
        m_cut = true;
        ++m_stats.cut_bursts;
    }
    return true;
}

}  // namespace host::web

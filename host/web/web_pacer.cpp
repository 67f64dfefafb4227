#include "host/web/web_pacer.h"

namespace host::web {

void WebPacer::StartBurst(pc::TimeNs machine_ns, pc::TimeNs display_ns, pc::TimeNs wall_ns,
                          std::optional<pc::TimeNs> audio_queued_ns) {
    ++m_stats.bursts;
    m_burst_wall_ns = wall_ns;
    m_cut = false;
    // How far the last burst went past its target: it ended with the frame nearest it, up to
    // half a frame period either side.
    const pc::TimeNs overshoot_ns = m_started ? machine_ns - m_target_ns : 0;
    if (!m_started) {
        m_started = true;
        m_origin_ns = display_ns - machine_ns;
    }
    if (audio_queued_ns) {
        // Too much sound queued: machine time is ahead, and the display's clock is followed from
        // later on. The sound of the last burst's overshoot is not the clocks' drift and is left
        // out, so that where bursts end does not steer.
        const pc::TimeNs error_ns = *audio_queued_ns - kAudioLeadNs;
        if (error_ns > kAudioResyncNs || error_ns < -kAudioResyncNs) {
            m_origin_ns = display_ns - (machine_ns - error_ns);
            ++m_stats.audio_resyncs;
        } else {
            m_origin_ns += (error_ns - overshoot_ns) / kAudioSteerShare;
        }
    }
    m_target_ns = display_ns - m_origin_ns;
    // (The sound's lead may exceed the lag: a queue that ran dry after a pause is filled at once.)
    if (!audio_queued_ns && m_target_ns - machine_ns > kMaxLagNs) {
        const pc::TimeNs forget_ns = m_target_ns - machine_ns - kMaxLagNs;
        m_origin_ns += forget_ns;
        m_target_ns -= forget_ns;
        m_stats.dropped_ns += forget_ns;
    }
}

bool WebPacer::EndsWithFrame(pc::TimeNs machine_ns, pc::TimeNs wall_ns) {
    if (m_last_frame_ns >= 0 && machine_ns > m_last_frame_ns &&
        machine_ns - m_last_frame_ns <= kMaxFramePeriodNs) {
        m_frame_period_ns = machine_ns - m_last_frame_ns;
    }
    m_last_frame_ns = machine_ns;
    return machine_ns >= m_target_ns - m_frame_period_ns / 2 || OutOfWallTime(wall_ns);
}

bool WebPacer::BurstDone(pc::TimeNs machine_ns, pc::TimeNs wall_ns) {
    return machine_ns >= m_target_ns + m_frame_period_ns || OutOfWallTime(wall_ns);
}

bool WebPacer::OutOfWallTime(pc::TimeNs wall_ns) {
    if (wall_ns - m_burst_wall_ns < kMaxBurstWallNs) return false;
    if (!m_cut) {
        m_cut = true;
        ++m_stats.cut_bursts;
    }
    return true;
}

}  // namespace host::web

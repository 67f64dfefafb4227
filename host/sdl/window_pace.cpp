#include "host/sdl/window_pace.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "host/sdl/sdl_audio.h"

namespace host {

void WindowPace::Apply(int speed_log2, bool paced) {
    m_pacer.SetSpeed(speed_log2);
    if (paced && !m_was_paced) m_pacer.Restart();  // nothing to catch up after a hold
    m_was_paced = paced;
    m_audio.SetSpeed(speed_log2, kSyncPeriodNs);
    m_audio.SetMuted(!paced);
}

pc::TimeNs WindowPace::Hold(pc::TimeNs machine_ns) {
    // The sound device's clock paces the machine while it plays, the wall clock otherwise.
    m_audio.Update();
    const pc::TimeNs wall_ns = WallNs();
    pc::TimeNs sleep_ns = 0;
    if (m_audio.Playing()) {
        sleep_ns = m_audio.SleepNs();
        m_behind_ns = m_audio.BehindNs();
        m_pacer.Resync(machine_ns, wall_ns + sleep_ns);
    } else {
        sleep_ns = m_pacer.SleepNs(machine_ns, wall_ns);
        m_behind_ns = m_pacer.BehindNs();
    }
    // Longer than the machine is ahead: it wakes once every few syncs (Pacer::kWakeSlackNs), at
    // most a sync period behind at the next sync, well within kPresentBehindNs.
    sleep_ns = Pacer::WithSlackNs(sleep_ns);
    if (sleep_ns > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(sleep_ns));
    return wall_ns + sleep_ns;
}

bool WindowPace::ShowsPaced(pc::TimeNs shown_ns, int speed_log2) const {
    const pc::TimeNs gap_ns = shown_ns - m_last_present_ns;
    const bool fast = speed_log2 > 0;
    return (!fast || gap_ns >= kFastPresentGapNs) &&
           (m_behind_ns <= kPresentBehindNs || gap_ns >= kMaxPresentGapNs);
}

bool WindowPace::ShowsFastForward(pc::TimeNs wall_ns) const {
    return wall_ns - m_last_present_ns >=
           std::max(kFastPresentGapNs, kForwardPresentShare * m_present_cost_ns);
}

void WindowPace::Presented(pc::TimeNs wall_ns, pc::TimeNs cost_ns) {
    m_last_present_ns = wall_ns;
    m_present_cost_ns = cost_ns;
}

}  // namespace host

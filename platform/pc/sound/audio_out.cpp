#include "platform/pc/sound/audio_out.h"

namespace pc {

void AudioOut::Reset() {
    m_mix = m_sink.WantsAudio();
    m_mixer.Reset(m_clock.Now());
}

void AudioOut::Flush() {
    const TimeNs now = m_clock.Now();
    for (const auto& catch_up : m_catch_ups) catch_up(now);
    if (!m_mix) return;
    m_mixer.Render(now, m_out);
    if (!m_out.empty()) m_sink.OnAudio(m_out.data(), m_out.size());
    m_out.clear();
}

}  // namespace pc

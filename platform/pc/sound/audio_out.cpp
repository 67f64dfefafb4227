#include "platform/pc/sound/audio_out.h"

namespace pc {

void AudioOut::Reset() {
    m_mix = m_sink.WantsAudio();
    m_mixer.Reset(m_clock.Now());
}

void AudioOut::MixTold(Mixer::Source source, TimeNs at_ns, int32_t level) {
    m_tap->OnSoundLevel(source, at_ns);
    m_mixer.SetLevel(source, at_ns, level);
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

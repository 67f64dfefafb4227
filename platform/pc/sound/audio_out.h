// Where the machine's sound goes. The sources (the speaker line and the DSP's DAC) set their
// levels here as they change; a flush mixes everything up to the current time into 48 000 Hz
// 16-bit mono and hands it to the AudioSink (the host). A source that follows its own timeline
// lazily (the speaker follows timer channel 2, the DSP its DMA bytes) is caught up to the
// flush's moment first.
//
// A host that takes no sound (a headless run without a WAV) gets none mixed: the levels are
// dropped and a flush only catches the sources up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/pc/clock.h"
#include "platform/pc/sound/mixer.h"

namespace pc {

class AudioSink {
public:
    virtual ~AudioSink() = default;
    // Mixed sound, 48 000 Hz 16-bit mono, in order and without gaps.
    virtual void OnAudio(const int16_t* /*samples*/, size_t /*count*/) {}
    // Whether the host takes the sound at all. When not, nothing is mixed.
    virtual bool WantsAudio() { return true; }
};

// An observer of the sources' level changes (the host's inspector, through the machine's tap).
class SoundLevelTap {
public:
    virtual ~SoundLevelTap() = default;
    // A source changes its level at at_ns. The DSP's DMA bytes are told when the DSP catches
    // up with them, so at_ns may lie a little before the moment they are told.
    virtual void OnSoundLevel(Mixer::Source /*source*/, TimeNs /*at_ns*/) {}
};

class AudioOut {
public:
    AudioOut(Clock& clock, AudioSink& sink) : m_clock(clock), m_sink(sink) {}
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;

    // Power-on: silence from now, and whether the host takes the sound.
    void Reset();
    // A source catches up to a moment before every flush (in the order they were added).
    void AddCatchUp(std::function<void(TimeNs)> catch_up) {
        m_catch_ups.push_back(std::move(catch_up));
    }
    // Only a host that takes the sound sees the levels, and the observer with it.
    void SetLevel(Mixer::Source source, TimeNs at_ns, int32_t level) {
        if (!m_mix) return;
        if (m_tap) [[unlikely]] {
            MixTold(source, at_ns, level);
            return;
        }
        m_mixer.SetLevel(source, at_ns, level);
    }
    // `count` levels, the first at first_ns and each period_ns after the one before.
    void SetLevels(Mixer::Source source, TimeNs first_ns, TimeNs period_ns, const int32_t* levels,
                   size_t count) {
        if (!m_mix) return;
        for (size_t i = 0; i < count; ++i) {
            SetLevel(source, first_ns + static_cast<TimeNs>(i) * period_ns, levels[i]);
        }
    }
    void SetTap(SoundLevelTap* tap) { m_tap = tap; }
    // Mixes the sound up to the current time and hands it to the sink.
    void Flush();
    // A long stretch without a flush (a test that never syncs) still hands its sound over.
    void FlushIfBehind() {
        if (m_mix && m_clock.Now() - m_mixer.RenderedNs() > kMaxUnflushedNs) Flush();
    }
    Mixer& Mix() { return m_mixer; }

private:
    static constexpr TimeNs kMaxUnflushedNs = kNsPerSecond;

    // SetLevel with an observer, who is told (out of line: without one, a level costs one
    // test more).
    [[gnu::noinline]] void MixTold(Mixer::Source source, TimeNs at_ns, int32_t level);

    Clock& m_clock;
    AudioSink& m_sink;
    Mixer m_mixer;
    bool m_mix = true;
    SoundLevelTap* m_tap = nullptr;
    std::vector<std::function<void(TimeNs)>> m_catch_ups;
    std::vector<int16_t> m_out;
};

}  // namespace pc

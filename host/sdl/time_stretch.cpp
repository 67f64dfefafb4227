#include "host/sdl/time_stretch.h"

#include <algorithm>
#include <cmath>

#if KIT_WITH_SOUNDTOUCH
#include <SoundTouch.h>
#endif

namespace host {

#if KIT_WITH_SOUNDTOUCH

struct TimeStretch::Engine {
    soundtouch::SoundTouch touch;
    std::vector<float> in;
    std::vector<float> out;
};

bool TimeStretch::Available() { return true; }

TimeStretch::TimeStretch(int rate_hz) : m_engine(std::make_unique<Engine>()), m_rate_hz(rate_hz) {
    soundtouch::SoundTouch& touch = m_engine->touch;
    touch.setSampleRate(static_cast<unsigned>(rate_hz));
    touch.setChannels(1);
    // The library's own choice of piece length by tempo (longer pieces when slowing down) and
    // its full search for the best overlap: the machine's sound is one mono voice, cheap to
    // search at any tempo.
    touch.setSetting(SETTING_USE_QUICKSEEK, 0);
    touch.setTempo(1.0);
}

TimeStretch::~TimeStretch() = default;

void TimeStretch::SetTempo(double tempo) { m_engine->touch.setTempo(tempo); }

void TimeStretch::Clear() { m_engine->touch.clear(); }

void TimeStretch::Process(const int16_t* samples, size_t count, std::vector<int16_t>& out) {
    Engine& e = *m_engine;
    e.in.resize(count);
    for (size_t i = 0; i < count; ++i) e.in[i] = static_cast<float>(samples[i]) * (1.0f / 32768);
    if (count > 0) e.touch.putSamples(e.in.data(), static_cast<unsigned>(count));
    for (;;) {
        const unsigned ready = e.touch.numSamples();
        if (ready == 0) break;
        e.out.resize(ready);
        const unsigned got = e.touch.receiveSamples(e.out.data(), ready);
        for (unsigned i = 0; i < got; ++i) {
            const float v = std::clamp(e.out[i] * 32768.0f, -32768.0f, 32767.0f);
            out.push_back(static_cast<int16_t>(std::lrint(v)));
        }
        if (got == 0) break;
    }
}

void TimeStretch::Flush(std::vector<int16_t>& out) {
    m_engine->touch.flush();
    Process(nullptr, 0, out);
}

pc::TimeNs TimeStretch::BurstNs() const {
    const int samples = m_engine->touch.getSetting(SETTING_NOMINAL_OUTPUT_SEQUENCE);
    return static_cast<pc::TimeNs>(samples) * pc::kNsPerSecond / m_rate_hz;
}

#else

struct TimeStretch::Engine {};

bool TimeStretch::Available() { return false; }
TimeStretch::TimeStretch(int rate_hz) : m_rate_hz(rate_hz) {}
TimeStretch::~TimeStretch() = default;
void TimeStretch::SetTempo(double) {}
void TimeStretch::Clear() {}
void TimeStretch::Flush(std::vector<int16_t>&) {}
void TimeStretch::Process(const int16_t*, size_t, std::vector<int16_t>&) {}
pc::TimeNs TimeStretch::BurstNs() const { return 0; }

#endif

}  // namespace host

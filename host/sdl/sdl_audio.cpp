#include "host/sdl/sdl_audio.h"

#include <dlfcn.h>

#include <algorithm>

namespace host {

namespace {
constexpr pc::TimeNs SamplesToNs(uint64_t samples) {
    return static_cast<pc::TimeNs>(samples * pc::kNsPerSecond / SdlAudio::kRateHz);
}
constexpr uint64_t NsToSamples(pc::TimeNs ns) {
    return static_cast<uint64_t>(ns) * SdlAudio::kRateHz / pc::kNsPerSecond;
}

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA's library reports a missing sound card on standard error in several lines of its own
// before SDL gives up on it; the host says it once. The library is the one SDL loads later.
void QuietAlsa() {
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY);
    if (!alsa) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
        set(&IgnoreAlsaError);
    }
    // Kept loaded: SDL's ALSA driver uses the same library and so the same handler.
}

}  // namespace

SdlAudio::~SdlAudio() {
    if (m_device != 0) SDL_CloseAudioDevice(m_device);
    if (m_audio_started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudio::Open(std::string& error) {
    QuietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    m_audio_started = true;
    SDL_AudioSpec want{};
    want.freq = kRateHz;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kDeviceFrames;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts if the device wants another format, so the queue always
    // holds the mixer's own samples.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_device == 0) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_audio_started = false;
        return false;
    }
    m_device_frames = have.samples;
    return true;
}

pc::TimeNs SdlAudio::QueuedNs() const {
    if (m_device == 0) return 0;
    return SamplesToNs(SDL_GetQueuedAudioSize(m_device) / 2);
}

void SdlAudio::Queue(const int16_t* samples, size_t count) {
    if (m_device == 0 || count == 0) return;
    const uint64_t queued = SDL_GetQueuedAudioSize(m_device) / 2;
    const uint64_t room = NsToSamples(kLimitNs) > queued ? NsToSamples(kLimitNs) - queued : 0;
    const size_t take = static_cast<size_t>(std::min<uint64_t>(count, room));
    m_stats.dropped_samples += count - take;
    if (take == 0) return;
    SDL_QueueAudio(m_device, samples, static_cast<uint32_t>(take * 2));
    m_stats.queued_samples += take;
}

void SdlAudio::Update() {
    if (m_device == 0) return;
    const pc::TimeNs queued_ns = QueuedNs();
    if (!m_playing) {
        if (queued_ns < kTargetNs) return;
        SDL_PauseAudioDevice(m_device, 0);
        m_playing = true;
        return;
    }
    if (queued_ns == 0) {
        ++m_stats.underruns;
        SDL_PauseAudioDevice(m_device, 1);
        m_playing = false;
        return;
    }
    ++m_stats.level_checks;
    m_stats.level_sum_ms += static_cast<double>(queued_ns) / 1e6;
}

pc::TimeNs SdlAudio::SleepNs() const {
    if (!m_playing) return 0;
    return std::clamp<pc::TimeNs>(QueuedNs() - kTargetNs, 0, kMaxSleepNs);
}

pc::TimeNs SdlAudio::BehindNs() const {
    if (!m_playing) return 0;
    return std::max<pc::TimeNs>(kTargetNs - QueuedNs(), 0);
}

void SdlAudio::Drain(int max_wait_ms) {
    if (m_device == 0) return;
    if (!m_playing && SDL_GetQueuedAudioSize(m_device) > 0) {
        SDL_PauseAudioDevice(m_device, 0);
        m_playing = true;
    }
    int waited = 0;
    for (; waited < max_wait_ms && SDL_GetQueuedAudioSize(m_device) > 0; waited += 5) SDL_Delay(5);
    // The last samples left the queue for the device's buffer; let that buffer play too.
    if (waited < max_wait_ms)
        SDL_Delay(static_cast<uint32_t>(m_device_frames * 1000 / kRateHz + 5));
}

}  // namespace host

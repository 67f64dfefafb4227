#include "host/sdl/window_recorder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

#include "host/common/message_line.h"
#include "host/common/run_session.h"
#include "host/common/video_writer.h"
#include "host/sdl/sdl_audio.h"
#include "platform/pc/machine.h"

namespace host {

namespace {

// The mixer's samples (48 000 a second from power-on) before a moment of machine time.
uint64_t SoundSamplesAt(pc::TimeNs time_ns) {
    return static_cast<uint64_t>(time_ns) * SdlAudio::kRateHz / pc::kNsPerSecond;
}

// "<program>-001.mp4" (or .keys) in the current directory, or the first number not taken yet.
std::string RecordingName(const char* program, const char* extension) {
    for (int n = 1;; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "%03d", n);
        const std::string name = std::string(program) + "-" + number + extension;
        if (!std::filesystem::exists(name)) return name;
    }
}

}  // namespace

void WindowRecorder::ToggleVideo() {
    if (m_video.Active()) {
        StopVideo();
    } else {
        StartVideo();
    }
}

void WindowRecorder::ToggleKeys() {
    if (m_keys.IsOpen()) {
        StopKeys();
    } else {
        StartKeys();
    }
}

void WindowRecorder::OnFrame(const pc::Frame& frame) {
    if (m_video.Active() && !m_video.AddFrame(frame)) VideoFailed();
}

void WindowRecorder::OnAudio(const int16_t* samples, size_t count) {
    if (!m_video.Active()) return;
    // A recording's sound starts at its own start: what came before is skipped.
    const size_t skip = static_cast<size_t>(std::min<uint64_t>(count, m_video_skip));
    m_video_skip -= skip;
    if (count > skip && !m_video.AddSound(samples + skip, count - skip)) VideoFailed();
}

void WindowRecorder::OnKey(const TimedKey& key) {
    if (m_keys.IsOpen() && !m_keys.Add(key)) KeysFailed();
}

void WindowRecorder::Stop() {
    if (m_video.Active()) StopVideo();
    if (m_keys.IsOpen()) StopKeys();
}

void WindowRecorder::StartVideo() {
    pc::Machine& machine = m_session->Machine();
    VideoSettings settings;
    settings.file = RecordingName(m_program, ".mp4");
    settings.width = m_options.video_width;
    settings.height = m_options.video_height;
    std::string error;
    m_video_unfinished.emplace(settings.file);
    if (!m_video.Start(OpenVideoWriter, settings, machine.Now(), error)) {
        std::fprintf(stderr, "%s: %s\n", m_program, OneLine(error).c_str());
        m_video_unfinished.reset();
        return;
    }
    if (!m_video.AddFrameShownAtStart(m_session->DisplayedFrame())) {
        VideoFailed();
        return;
    }
    // The sound the session still holds back from before the start is not the recording's.
    const uint64_t start = SoundSamplesAt(machine.Now());
    const uint64_t sent = m_session->SoundSamplesSent();
    m_video_skip = start > sent ? start - sent : 0;
    std::fprintf(stderr, "%s: recording %s (Alt+F12 stops)\n", m_program, settings.file.c_str());
}

void WindowRecorder::StopVideo() {
    const pc::TimeNs end_ns = m_session->Machine().Now();
    // The sound up to the end: of what the session still holds back, the part after the start
    // and before the end.
    const std::span<const int16_t> held = m_session->HeldSound();
    const uint64_t sent = m_session->SoundSamplesSent();
    const uint64_t first = sent + m_video_skip;
    const uint64_t last = std::min<uint64_t>(SoundSamplesAt(end_ns), sent + held.size());
    m_video_skip = 0;
    if (last > first &&
        !m_video.AddSound(held.data() + (first - sent), static_cast<size_t>(last - first))) {
        VideoFailed();
        return;
    }
    const double seconds = static_cast<double>(end_ns - m_video.StartNs()) / 1e9;
    const uint64_t frames = m_video.Frames();
    std::string error;
    if (m_video.Stop(end_ns, error)) {
        std::fprintf(stderr, "%s: recorded %s: %.1f s, %llu frames\n", m_program,
                     m_video.File().c_str(), seconds, static_cast<unsigned long long>(frames));
    } else {
        std::fprintf(stderr, "%s: %s; the recording stopped\n", m_program, OneLine(error).c_str());
    }
    m_video_unfinished.reset();
}

// As after a screenshot that could not be written, the run goes on.
void WindowRecorder::VideoFailed() {
    std::fprintf(stderr, "%s: %s; the recording stopped\n", m_program,
                 OneLine(m_video.Error()).c_str());
    m_video.Abandon();
    m_video_unfinished.reset();
}

void WindowRecorder::StartKeys() {
    const std::string name = RecordingName(m_program, ".keys");
    std::string error;
    if (!m_keys.Open(name, error)) {
        std::fprintf(stderr, "%s: %s\n", m_program, OneLine(error).c_str());
        return;
    }
    const double clock_seconds = m_session->Machine().Config().clock_seconds.value_or(0);
    bool written = m_keys.AddText(KeyScriptHeader(m_program, m_options, clock_seconds, name));
    for (const TimedKey& key : m_session->KeysSoFar()) written = written && m_keys.Add(key);
    if (!written) {
        KeysFailed();
        return;
    }
    std::fprintf(stderr, "%s: recording the keys to %s (Alt+R stops)\n", m_program,
                 OneLine(name).c_str());
}

void WindowRecorder::StopKeys() {
    const pc::TimeNs end_ns = m_session->Machine().Now();
    if (!m_keys.AddText(KeyScriptEnd(end_ns, false))) {
        KeysFailed();
        return;
    }
    const size_t keys = m_keys.Keys();
    const std::string name = m_keys.File();
    std::string error;
    if (m_keys.Close(error)) {
        std::fprintf(stderr, "%s: recorded the keys to %s: %zu keys, up to %s s\n", m_program,
                     OneLine(name).c_str(), keys, ExactSeconds(end_ns).c_str());
    } else {
        std::fprintf(stderr, "%s: %s; the key recording stopped\n", m_program,
                     OneLine(error).c_str());
    }
}

void WindowRecorder::KeysFailed() {
    std::fprintf(stderr, "%s: %s; the key recording stopped\n", m_program,
                 OneLine(m_keys.Error()).c_str());
    m_keys.Abandon();
}

}  // namespace host

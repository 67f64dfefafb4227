// The window's recordings of a run: Alt+F12 a video of what the machine does from the moment it
// starts, at the machine's own time (pauses and speeds change nothing in it), beginning with the
// frame on the display; Alt+R the keys that reach the emulated keyboard, as a key script, from
// power-on (the keys before the start included, so that the script replays the run). Each goes
// until its key again or the run's end, in a file of the current directory named after the
// program and the first number not taken yet ("<program>-001.mp4", "<program>-001.keys"). A
// recording that cannot be written stops with its message on standard error and its file
// removed; the run goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/common/key_recording.h"
#include "host/common/options.h"
#include "host/common/stop_signals.h"
#include "host/common/video_sink.h"
#include "platform/pc/frame.h"

namespace host {

class RunSession;

class WindowRecorder {
public:
    WindowRecorder(const char* program, const HostOptions& options)
        : m_program(program), m_options(options) {}
    WindowRecorder(const WindowRecorder&) = delete;
    WindowRecorder& operator=(const WindowRecorder&) = delete;

    void Bind(RunSession& session) { m_session = &session; }

    // Alt+F12 and Alt+R: starts the recording, or stops the one going.
    void ToggleVideo();
    void ToggleKeys();

    // What the run hands the window, for the recordings going.
    void OnFrame(const pc::Frame& frame);
    void OnAudio(const int16_t* samples, size_t count);
    void OnKey(const TimedKey& key);

    // The end of the run: the recordings still going are finished.
    void Stop();

private:
    void StartVideo();
    void StopVideo();
    void VideoFailed();
    void StartKeys();
    void StopKeys();
    void KeysFailed();

    const char* m_program;
    const HostOptions& m_options;
    RunSession* m_session = nullptr;
    VideoRecording m_video;  // Alt+F12
    std::optional<UnfinishedFile> m_video_unfinished;
    uint64_t m_video_skip = 0;  // samples still to come from before the video's start
    KeyScriptFile m_keys;       // Alt+R
};

}  // namespace host

// What the page's visitor may ask of a run beside its picture and sound: a recording of the keys
// that reach the emulated keyboard, the same key script as `--record-keys` writes, handed to the
// page when it stops; and the inspector's view of each frame the page shows, the JSON of
// `--inspect` with the video memory beside it as bytes (as the VGA keeps it, and as the display
// fetches it), for the page's panel. The inspector
// watches the machine only while the panel is open: closed, it costs the machine nothing.
#pragma once

#include <cstdint>
#include <string>

#include "host/common/key_recording.h"
#include "host/common/options.h"
#include "host/common/run_session.h"

namespace host::web {

class PageWatch {
public:
    PageWatch(const char* program, const HostOptions& options, RunSession& session)
        : m_program(program), m_options(options), m_session(session) {}

    // A key input reached the emulated keyboard.
    void OnKey(const TimedKey& key);
    // The page's "Record keys": the keys from power-on (those so far included, so that the
    // script replays the run) into the script `file`, until StopKeyRecording or the run's end.
    void StartKeyRecording(const std::string& file);
    // The script goes to the page, closed by the moment it stopped (or the run's end).
    void StopKeyRecording(bool run_ended);

    // At each burst's start: while the page's panel is open the inspector watches the machine,
    // and once it is closed lets go of it.
    void FollowPanel();
    // A frame went to the page: its inspection is owed, and goes once the frame's sound has come
    // (SendInspection).
    void FramePosted(uint64_t number);
    // At every sync: the inspection owed goes to the page once its frame's sound is complete (at
    // once with `now`), unless a later frame has ended first.
    void SendInspection(bool now);
    // The run has ended: the recording still going stops, the inspection owed goes.
    void Finish();

private:
    const char* m_program;
    const HostOptions& m_options;
    RunSession& m_session;
    bool m_recording = false;
    std::string m_script_file;
    std::string m_script;  // the recording so far
    size_t m_script_keys = 0;
    bool m_inspecting = false;
    uint64_t m_owed = 0;  // the frame whose inspection the page is owed (0: none)
};

}  // namespace host::web

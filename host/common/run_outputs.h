// The outputs that a run owes, whichever host runs it: the screenshots at their moments, the
// frame-numbered keys and the frame limit at each frame, the sound file of the whole sound,
// written as the sound comes, and the video of the run (every frame and the sound), when the
// host records video.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/common/frame_on_display.h"
#include "host/common/key_recording.h"
#include "host/common/options.h"
#include "host/common/run_setup.h"
#include "host/common/sound_file.h"
#include "host/common/stop_signals.h"
#include "host/common/video_sink.h"
#include "host/inspect/inspector.h"
#include "platform/pc/frame.h"
#include "platform/pc/machine.h"

namespace host {

class RunOutputs {
public:
    static constexpr int kSoundRateHz = 48'000;

    // program: the name that every message starts with. displayed: the frame on the display,
    // which a screenshot of a moment between two frames shows. video: how this host writes a
    // video (none: --video cannot be recorded here).
    RunOutputs(const char* program, const HostOptions& options, const FrameOnDisplay& displayed,
               VideoOpener video = {});

    // Before the machine starts: checks, without changing any file, that every output's file
    // can be written, then starts the sound file and the video (one whose file is new before
    // one that replaces a file, so that an output that cannot start leaves an existing file as
    // it was). False, with a message on standard error for each output that cannot be written,
    // when the run must not start; nothing it began is left.
    bool Open();
    // Schedules the screenshots taken at a time of the run. inspector: the one that watches
    // the machine for --inspect (attached when WantsInspections()).
    void Bind(pc::Machine& machine, KeyScript& keys, Inspector& inspector);
    // A frame has ended: its screenshots, its keys, and the end of the run at the frame limit
    // or after an output failed (by throwing pc::PowerOff).
    void OnFrame(const pc::Frame& frame);
    void OnAudio(const int16_t* samples, size_t count);
    // --inspect: the inspector is about to end a frame (an inspection still owed of its last
    // frame is written now, with the sound that has come), and it has taken more sound (one
    // whose frame's sound is complete is written).
    void BeforeInspectorFrame();
    void AfterInspectorAudio();
    // A key reached the emulated keyboard: --record-keys writes it.
    void OnKey(const TimedKey& key);
    // Every sync: an output that could not be written (a screenshot, the sound file, the video)
    // ends the run here (by throwing pc::PowerOff), and the progress line is brought up to date.
    void OnSync(pc::TimeNs now_ns);
    // Another output of the run (standard output) could not be written: the run ends at the
    // next frame or sync, and the outputs are finished.
    void EndForFailure() { m_end_for_failure = true; }
    // Shows the video's progress on `to` as the run goes (a headless run on a terminal): machine
    // seconds done (of the run's length, when it has one), frames and encoding speed.
    void ShowProgress(std::FILE* to) { m_progress = to; }

    // Screenshots not yet taken.
    size_t Owed() const { return m_owed; }
    // Whether a screenshot still owed needs the picture of frame `number`, which begins at
    // now_ns: a screenshot of that frame, or one of a moment that may fall while it is shown.
    bool WantsPicture(uint64_t number, pc::TimeNs now_ns) const;
    bool WantsWav() const { return !m_options.wav_file.empty(); }
    bool WantsVideo() const { return !m_options.video_file.empty(); }
    bool WantsInspections() const { return !m_options.inspections.empty(); }
    // Writes what is still owed when the run has ended: a screenshot of a moment the run never
    // reached shows the last frame, and the sound file and the video are finished. With
    // note_late, a note on standard error names each screenshot and each scripted key whose
    // moment never came. False when a file could not be written whole.
    bool Finish(bool note_late);
    // A line on standard error, after the program's name (and after the progress line, which
    // goes on below it): "tapestry: " + message.
    void Note(const std::string& message);

private:
    bool StartSound();
    bool StartVideo();
    bool StartKeys();
    void FinishKeys();
    void Take(size_t index, const pc::Frame& frame);
    // --inspect: the inspection owed of frame `number` is written once its sound is there
    // (or at once with `now`).
    void TryInspections(bool now);
    void WriteInspection(size_t index, const FrameInspection& frame);
    void Report(const std::string& message);
    void WriteSound(const int16_t* samples, size_t count);
    void FinishSound();
    void FailVideo();
    void PrintProgress(pc::TimeNs now_ns, bool last);

    const char* m_program;
    const HostOptions& m_options;
    const FrameOnDisplay& m_displayed;
    pc::Machine* m_machine = nullptr;
    KeyScript* m_keys = nullptr;
    std::vector<bool> m_taken;
    size_t m_owed = 0;
    SoundFileWriter m_sound;
    std::optional<UnfinishedFile> m_sound_unfinished;
    VideoOpener m_video_opener;
    VideoRecording m_video;
    std::optional<UnfinishedFile> m_video_unfinished;
    KeyScriptFile m_keys_file;  // --record-keys
    Inspector* m_inspector = nullptr;
    std::vector<uint64_t> m_inspect_frame;  // the frame each inspection shows (0: not known yet)
    std::vector<bool> m_inspected;
    bool m_end_for_failure = false;  // an output failed: the run ends at the next frame or sync
    std::FILE* m_progress = nullptr;
    std::chrono::steady_clock::time_point m_progress_start;
    std::chrono::steady_clock::time_point m_progress_shown;
    bool m_progress_line = false;  // a progress line is on the terminal, without its newline
    bool m_open = false;
    bool m_finished = false;
    bool m_ok = true;
};

// "2.5" or "f150": a moment as a --keys script or a --screenshot writes it.
std::string WhenText(const When& when);

// What a screenshot of a frame shown black while the monitor resyncs (pc::Frame::resyncing)
// shows, in words for the host's note ("frame 71 black: ..."); empty for any other frame.
std::string BlackFrameNote(const pc::Frame& frame);

}  // namespace host

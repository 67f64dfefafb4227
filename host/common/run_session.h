// One run of a program, whichever host shows it: the machine made from the options and the
// program's needs, the scripted keys, the outputs the run owes (screenshots, the frame limit,
// the WAV, the video), the end at --seconds (or, headless without --seconds or --frames, at the
// default limit), the sound's fade at the end, and the console text on standard output. A host
// adds what it shows and plays through its RunView; the session is the machine's HostHooks and
// hands each hook to the outputs and to the view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "host/common/dos_text_copy.h"
#include "host/common/frame_on_display.h"
#include "host/common/key_recording.h"
#include "host/common/options.h"
#include "host/common/program_info.h"
#include "host/common/run_outputs.h"
#include "host/common/run_setup.h"
#include "host/common/sound_end.h"
#include "platform/pc/host_hooks.h"
#include "platform/pc/machine.h"

namespace host {

class RunView {
public:
    virtual ~RunView() = default;
    virtual void OnFrame(const pc::Frame& /*frame*/) {}
    virtual void OnAudio(const int16_t* /*samples*/, size_t /*count*/) {}
    virtual void OnSync(pc::TimeNs /*now_ns*/) {}
    // A key input reached the emulated keyboard (from the view itself or the --keys script).
    virtual void OnKey(const TimedKey& /*key*/) {}
    // Console text in UTF-8; standard output unless the view takes it.
    virtual void OnText(std::string_view utf8);
    // Whether the text could not be written to standard output (reported once, when it
    // happened).
    bool TextEchoFailed() const { return m_echo_failed; }
    // Whether the view itself looks at the pictures and listens to the sound; the session
    // adds what the outputs need.
    virtual bool LooksAtFrames() const { return false; }
    virtual bool ListensToSound() const { return false; }

private:
    friend class RunSession;
    const char* m_program = "";  // the name its messages start with
    bool m_echo_failed = false;
};

class RunSession : public pc::HostHooks {
public:
    // A headless run without --seconds or --frames stops this long after its last scripted key
    // (after its start without --keys), so that it never runs for ever.
    static constexpr pc::TimeNs kDefaultLimitNs = 300 * pc::kNsPerSecond;

    // sync_period_ns: how often OnSync comes (pacing and input; the sound is handed over then).
    // video: how the host writes --video (none: this host cannot).
    RunSession(const ProgramInfo& program, const HostOptions& options, RunView& view,
               pc::TimeNs sync_period_ns, VideoOpener video = {});
    // The inspector lets go of the machine before the machine goes.
    ~RunSession() override { m_inspector.Detach(); }
    RunSession(const RunSession&) = delete;
    RunSession& operator=(const RunSession&) = delete;

    pc::Machine& Machine() { return *m_machine; }
    // The frame on the display and its moment (its number and time_ns), as the machine handed
    // it last: what a view shows, saves or records between two frames.
    const pc::Frame& DisplayedFrame() const { return m_displayed.Get(); }
    // Runs the program to its end or to the run's limit (none at all with --frames 0) and
    // returns the run's exit status. A run whose outputs cannot be written does not start: 1.
    // The last 5 ms of the sound fade out (SoundEnd) before it returns.
    int Run();
    // Writes what the run still owes; false when an output (the console text on standard
    // output included) could not be written. A screenshot of a moment the run never reached
    // shows the last frame; with note_late a note names it and each key that was not sent.
    bool Finish(bool note_late);

    void OnFrame(const pc::Frame& frame) override;
    void OnDisplayState(const pc::Frame& frame) override { m_displayed.Take(frame); }
    void OnAudio(const int16_t* samples, size_t count) override {
        // The inspector takes the machine's sound as it is, before its fade at the end.
        m_inspector.OnAudio(samples, count);
        if (m_inspector.Attached()) m_outputs.AfterInspectorAudio();
        m_sound_end.Take(samples, count);
    }
    void OnText(std::string_view utf8) override { m_view.OnText(utf8); }
    void OnSync(pc::TimeNs now_ns) override {
        // Standard output is an output too: text that could not be written ends the run.
        if (m_view.TextEchoFailed()) m_outputs.EndForFailure();
        m_outputs.OnSync(now_ns);
        m_view.OnSync(now_ns);
    }
    bool WantsFramePicture(uint64_t number, pc::TimeNs start_ns) override {
        return m_view.LooksAtFrames() || m_outputs.WantsVideo() ||
               m_outputs.WantsPicture(number, start_ns);
    }
    bool WantsAudio() override {
        return m_view.ListensToSound() || m_outputs.WantsWav() || m_outputs.WantsVideo() ||
               m_outputs.WantsInspections();
    }
    // The video's progress on `to` as the run goes (see RunOutputs::ShowProgress).
    void ShowVideoProgress(std::FILE* to) { m_outputs.ShowProgress(to); }
    bool RecordsVideo() const { return m_outputs.WantsVideo(); }
    // The sound that went out to the view and the outputs, and the newest, held back until more
    // follows (SoundEnd): a view that records from a moment of the run starts there.
    uint64_t SoundSamplesSent() const { return m_sound_end.SentCount(); }
    std::span<const int16_t> HeldSound() const { return m_sound_end.Held(); }
    // Every key input that reached the emulated keyboard since power-on, in order (a key
    // recording started in the middle of a run takes them from the start).
    const std::vector<TimedKey>& KeysSoFar() const { return m_key_log; }
    // The inspector of the run: attached for --inspect from the start, or by the view (the
    // window's Alt+I). A view cannot detach the one --inspect needs.
    const Inspector& Inspection() const { return m_inspector; }
    void SetInspecting(bool on);

private:
    void SendSound(const int16_t* samples, size_t count);
    void OnKey(const pc::KeyInput& input);
    // --from-desktop: a DOS text copy of the program's file argument, when it has Unix line
    // ends, in its place.
    void UseDosTextCopy(pc::MachineConfig& config);
    // The default limit of a headless run, counted from now.
    void StartDefaultLimit(bool after_keys);

    const ProgramInfo& m_program;
    const HostOptions m_options;
    RunView& m_view;
    Inspector m_inspector;       // before the outputs and the machine, which refer to it
    FrameOnDisplay m_displayed;  // before the outputs, which read it
    RunOutputs m_outputs;        // before the machine: its power-on asks what the host wants
    bool m_outputs_open = false;
    SoundEnd m_sound_end;
    DosTextCopy m_text_copy;
    std::unique_ptr<pc::Machine> m_machine;
    std::unique_ptr<KeyScript> m_keys;
    bool m_default_limit = false;  // a headless run without --seconds or --frames
    pc::TimeNs m_limit_ns = -1;    // when it stops (-1: not counting yet)
    bool m_limit_reached = false;
    std::vector<TimedKey> m_key_log;
};

}  // namespace host

// What the window host adds to a run: the picture in the window, the sound on the audio device,
// the keyboard, and the pace of the machine held to the wall clock or the sound device's clock
// at the speed the watching controls set. It ties together the window's units: the events and
// the keys (KeyRouter), the controls (WatchControls), the pace (WindowPace), the recordings
// (WindowRecorder), the inspector's panel and the test frame log (TestFrameLog). While the
// controls hold the machine (paused, or a step done), the view waits inside the hook it was in:
// at a sync when paused, at the vertical retrace a step ran to. Machine time does not move
// meanwhile; keys typed go into the emulated keyboard, which holds them until the machine runs
// on. When the run has ended, the window stays on the last screen until a key, a click or its
// closing (ShowTheEnd).
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "host/common/options.h"
#include "host/common/program_info.h"
#include "host/common/run_session.h"
#include "host/sdl/inspector/inspector_panel.h"
#include "host/sdl/key_router.h"
#include "host/sdl/test_frame_log.h"
#include "host/sdl/watch_controls.h"
#include "host/sdl/window_pace.h"
#include "host/sdl/window_recorder.h"
#include "platform/pc/frame.h"

namespace pc {
class Machine;
}

namespace host {

class SdlAudio;
class SdlDisplay;

class InteractiveView : public RunView {
public:
    InteractiveView(const ProgramInfo& program, const HostOptions& options, SdlDisplay& display,
                    SdlAudio& audio);
    InteractiveView(const InteractiveView&) = delete;
    InteractiveView& operator=(const InteractiveView&) = delete;

    void Bind(RunSession& session);

    bool LooksAtFrames() const override { return true; }
    bool ListensToSound() const override { return true; }
    void OnFrame(const pc::Frame& frame) override;
    // The audio device takes the sound only while the machine is paced (SdlAudio is muted
    // otherwise).
    void OnAudio(const int16_t* samples, size_t count) override;
    void OnSync(pc::TimeNs now_ns) override;
    void OnKey(const TimedKey& key) override;

    // The end of the run: the recordings still going are finished.
    void StopOutputs() { m_recorder.Stop(); }
    // The window closes with the panel's Dear ImGui before SDL goes.
    void CloseInspector();
    // After the run, unless it was ended from the window (closed, Ctrl+Q, Alt+F4) or
    // --close-at-end: the window shows the picture that the display holds now (the text the
    // program wrote at its end) and says in its title that the run has ended, with its exit
    // status, until a key, a click or the window's closing. Nothing reaches the machine.
    void ShowTheEnd(int status);
    // The window's figures at the very end; false when one could not be written.
    bool WriteFigures();

private:
    bool EndsTheEnd(const SDL_Event& event);
    void NoteWaitingKey();
    void HoldWhilePaused();
    void PumpEvents();
    void RefreshIfWanted();
    void HandleEvent(const SDL_Event& event);
    void Perform(HostAction action);
    void ApplyControls();
    void Present(pc::TimeNs wall_ns);
    void NoteShown();
    void TakeScreenshot(const pc::Frame& frame);
    void ToggleInspector();
    void PrintStats() const;

    const ProgramInfo& m_program;
    SdlDisplay& m_display;
    SdlAudio& m_audio;
    RunSession* m_session = nullptr;
    pc::Machine* m_machine = nullptr;
    std::optional<KeyRouter> m_router;
    std::optional<InspectorPanel> m_panel;  // Alt+I
    WindowPace m_pace;
    WatchControls m_controls;
    WindowRecorder m_recorder;  // Alt+F12, Alt+R
    TestFrameLog m_log;         // KIT_SDL_*
    std::string m_title;
    bool m_key_waiting = false;        // a key waits in the BIOS buffer (the program's note)
    bool m_ended_from_window = false;  // closed, Ctrl+Q or Alt+F4: no end screen
    bool m_close_at_end;               // --close-at-end: no end screen either
    pc::Frame m_end_screen;            // what the window shows after the run
    bool m_new_frame = false;          // the machine finished a frame that was not taken yet
};

}  // namespace host

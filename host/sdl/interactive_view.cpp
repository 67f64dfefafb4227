#include "host/sdl/interactive_view.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "host/common/image_io.h"
#include "host/common/message_line.h"
#include "host/common/run_outputs.h"
#include "host/common/stop_signals.h"
#include "host/sdl/pacer.h"
#include "host/sdl/sdl_audio.h"
#include "host/sdl/sdl_display.h"
#include "platform/pc/firmware/bios_data.h"
#include "platform/pc/machine.h"

namespace host {

namespace {

// While paused, the window's events are looked at at least this often.
constexpr int kPausedWaitMs = 50;

// "<program>-YYYYMMDD-HHMMSS.png" in the current directory, with a number added when taken.
std::string ScreenshotName(const char* program) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string name = std::string(program) + "-" + stamp + ".png";
    for (int n = 2; std::filesystem::exists(name); ++n) {
        name = std::string(program) + "-" + stamp + "-" + std::to_string(n) + ".png";
    }
    return name;
}

}  // namespace

InteractiveView::InteractiveView(const ProgramInfo& program, const HostOptions& options,
                                 SdlDisplay& display, SdlAudio& audio)
    : m_program(program),
      m_display(display),
      m_audio(audio),
      m_pace(audio),
      m_controls(options.speed_log2, false),
      m_recorder(program.name, options),
      m_log(program.name),
      m_close_at_end(options.close_at_end) {
    // --paused: the machine runs to its first vertical retrace and stops there.
    if (options.paused) m_controls.Step();
    ApplyControls();
}

void InteractiveView::Bind(RunSession& session) {
    m_session = &session;
    m_machine = &session.Machine();
    m_router.emplace(m_machine->Keyboard());
    m_panel.emplace(m_display, session.Inspection());
    m_recorder.Bind(session);
}

void InteractiveView::OnFrame(const pc::Frame& frame) {
    // The picture is taken into the window only when it is shown (Present): above speed 1 and
    // in fast forward most frames never are.
    m_new_frame = true;
    m_recorder.OnFrame(frame);
    m_log.Finished(frame);
    if (!m_controls.Stepping()) return;
    // A step ends at this retrace: the frame shows at once, and the machine stops here unless
    // more steps are owed.
    m_controls.StepDone();
    ApplyControls();
    Present(WallNs());
    if (!m_controls.Running()) HoldWhilePaused();
}

void InteractiveView::OnAudio(const int16_t* samples, size_t count) {
    m_audio.Queue(samples, count);
    m_recorder.OnAudio(samples, count);
}

void InteractiveView::OnSync(pc::TimeNs now_ns) {
    // A stop signal ends the run as closing the window does, with every output written.
    if (RunSignals::Caught() != 0) throw pc::PowerOff{};
    PumpEvents();
    NoteWaitingKey();
    if (!m_controls.Running()) {
        if (m_new_frame) Present(WallNs());
        HoldWhilePaused();
    }
    if (!m_controls.Paced()) {
        // A step or fast forward: as fast as the host can, without sound.
        const pc::TimeNs wall_ns = WallNs();
        if (m_controls.FastForward() && m_new_frame && m_pace.ShowsFastForward(wall_ns)) {
            Present(wall_ns);
        }
        return;
    }
    const pc::TimeNs shown_ns = m_pace.Hold(now_ns);
    if (m_new_frame && m_pace.ShowsPaced(shown_ns, m_controls.SpeedLog2())) Present(shown_ns);
}

void InteractiveView::OnKey(const TimedKey& key) { m_recorder.OnKey(key); }

void InteractiveView::CloseInspector() {
    if (m_panel) m_panel->Close();
}

void InteractiveView::ShowTheEnd(int status) {
    if (m_ended_from_window || m_close_at_end) return;
    if (!m_machine->DrawPresentState(m_end_screen)) m_end_screen = m_session->DisplayedFrame();
    m_display.SetTitle(m_program.title + std::string(" - ended, exit status ") +
                       std::to_string(status) + " (a key or a click closes the window)");
    m_display.Show(m_end_screen);
    m_log.Ended(status, m_machine->Now(), m_end_screen);
    for (;;) {
        SDL_Event event;
        if (!SDL_WaitEventTimeout(&event, kPausedWaitMs)) continue;
        if (EndsTheEnd(event)) return;
        if (m_display.WantsRefresh()) {
            m_display.Refresh(m_end_screen);
            NoteShown();
        }
    }
}

bool InteractiveView::WriteFigures() {
    const bool written = m_log.WriteDump();
    if (m_log.WantsStats()) PrintStats();
    return written;
}

// An event while the window shows the end: whether it closes the window.
bool InteractiveView::EndsTheEnd(const SDL_Event& event) {
    // The inspector stays on the last frame; a click on it is its own.
    if (m_panel->OnEvent(event)) {
        m_display.PanelChanged();
        return false;
    }
    switch (event.type) {
        case SDL_QUIT:
        case SDL_MOUSEBUTTONDOWN:
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            HostAction action = HostAction::kNone;
            const bool closes = m_router->ClosesAfterTheEnd(event.key, action);
            if (action == HostAction::kScreenshot) TakeScreenshot(m_end_screen);
            if (action == HostAction::kToggleFullscreen) m_display.ToggleFullscreen();
            return closes;
        }
        case SDL_RENDER_DEVICE_RESET:
            m_display.OnDeviceReset();
            return false;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) return true;
            m_display.OnWindowEvent(event.window);
            return false;
        default:
            return false;
    }
}

// Whether a key waits in the BIOS keyboard buffer, for the program's note in the title (FIGURES
// tests for a key only between two morphs). The buffer is looked at in memory as it stands:
// nothing of the machine's time or state changes.
void InteractiveView::NoteWaitingKey() {
    if (*m_program.waiting_key_note == '\0') return;
    const uint8_t* ram = m_machine->Memory().Raw();
    const auto word = [ram](uint32_t at) { return ram[at] | ram[at + 1] << 8; };
    const bool waiting = word(pc::kBdaKeyHead) != word(pc::kBdaKeyTail);
    if (waiting == m_key_waiting) return;
    m_key_waiting = waiting;
    ApplyControls();
}

// Waits, showing the picture and reading the window's events, until the controls let the
// machine run again (resumed, a step, fast forward held) or the window is closed.
void InteractiveView::HoldWhilePaused() {
    while (!m_controls.Running()) {
        if (RunSignals::Caught() != 0) throw pc::PowerOff{};
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, kPausedWaitMs)) {
            HandleEvent(event);
            while (!m_controls.Running() && SDL_PollEvent(&event)) HandleEvent(event);
            RefreshIfWanted();
        }
        m_audio.Update();  // the device stops once the fade has played
    }
}

// The window's events; the window is shown again once after them where they asked for it.
void InteractiveView::PumpEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) HandleEvent(event);
    RefreshIfWanted();
}

// Shows the window again where an event asked for it (an expose, a new size, the window shown
// again): the newest frame when one came since the last was shown, otherwise the picture shown,
// drawn again only where the window lost it.
void InteractiveView::RefreshIfWanted() {
    if (!m_display.WantsRefresh()) return;
    if (m_new_frame) {
        Present(WallNs());
        return;
    }
    m_display.Refresh(m_session->DisplayedFrame());
    NoteShown();
}

void InteractiveView::HandleEvent(const SDL_Event& event) {
    // The pointer over the inspector moves in it, scrolls it and picks its tabs; while the
    // machine is held, the panel is drawn again for each.
    if (m_panel->OnEvent(event)) {
        if (!m_controls.Running()) m_display.PanelChanged();
        return;
    }
    switch (event.type) {
        case SDL_QUIT:
            m_ended_from_window = true;
            throw pc::PowerOff{};
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            Perform(m_router->OnKey(event.key));
            break;
        case SDL_RENDER_DEVICE_RESET:
            m_display.OnDeviceReset();  // the picture is drawn again after the events
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                m_ended_from_window = true;
                throw pc::PowerOff{};
            }
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                m_router->ReleaseAll();
                Perform(HostAction::kFastForwardOff);
            }
            m_display.OnWindowEvent(event.window);  // may ask for the picture again
            break;
        default:
            break;
    }
}

void InteractiveView::Perform(HostAction action) {
    switch (action) {
        case HostAction::kNone:
            return;
        case HostAction::kToggleFullscreen:
            m_display.ToggleFullscreen();  // shown again after the events
            return;
        case HostAction::kScreenshot:
            TakeScreenshot(m_session->DisplayedFrame());
            return;
        case HostAction::kQuit:
            m_ended_from_window = true;
            throw pc::PowerOff{};
        case HostAction::kToggleRecording:
            m_recorder.ToggleVideo();
            return;
        case HostAction::kToggleKeyRecording:
            m_recorder.ToggleKeys();
            return;
        case HostAction::kToggleInspector:
            ToggleInspector();
            return;
        case HostAction::kTogglePause:
            m_controls.TogglePause();
            break;
        case HostAction::kStep:
            m_controls.Step();
            break;
        case HostAction::kSlower:
            m_controls.Slower();
            break;
        case HostAction::kFaster:
            m_controls.Faster();
            break;
        case HostAction::kFastForwardOn:
            m_controls.SetFastForward(true);
            break;
        case HostAction::kFastForwardOff:
            m_controls.SetFastForward(false);
            break;
    }
    ApplyControls();
}

// Brings the pace, the sound and the title in line with the controls.
void InteractiveView::ApplyControls() {
    m_pace.Apply(m_controls.SpeedLog2(), m_controls.Paced());
    std::string title = m_controls.Title(m_program.title, !m_audio.Audible());
    if (m_key_waiting) title += std::string(" - ") + m_program.waiting_key_note;
    if (title != m_title) {
        m_display.SetTitle(title);
        m_title = title;
    }
    const char* state = m_controls.FastForward() ? "fast-forward"
                        : m_controls.Stepping()  ? "stepping"
                        : m_controls.Paused()    ? "paused"
                                                 : "running";
    m_log.Controls(state, m_controls.SpeedLog2(), m_machine ? m_machine->Now() : 0);
}

// Shows the newest frame the machine handed over, drawn straight from it.
void InteractiveView::Present(pc::TimeNs wall_ns) {
    const pc::TimeNs start_ns = WallNs();
    const pc::Frame& frame = m_session->DisplayedFrame();
    m_display.Show(frame);
    m_log.Taken(frame);
    m_new_frame = false;
    m_pace.Presented(wall_ns, WallNs() - start_ns);
    NoteShown();
}

// Notes the frame the window shows now: for the frame dump and the frame log.
void InteractiveView::NoteShown() { m_log.Shown(m_display.ShownFrame()); }

void InteractiveView::TakeScreenshot(const pc::Frame& frame) {
    const std::string name = ScreenshotName(m_program.name);
    std::string error;
    if (WritePng(name, frame, error)) {
        const std::string black = BlackFrameNote(frame);
        std::fprintf(stderr, "%s: screenshot %s%s%s\n", m_program.name, name.c_str(),
                     black.empty() ? "" : " shows ", black.c_str());
    } else {
        std::fprintf(stderr, "%s: %s\n", m_program.name, error.c_str());
    }
}

// Alt+I: the inspector beside the picture, watching the machine from the next frame on; closed,
// it lets go of the machine (unless --inspect needs it).
void InteractiveView::ToggleInspector() {
    if (m_panel->IsOpen()) {
        m_panel->Close();
        m_session->SetInspecting(false);
        std::fprintf(stderr, "%s: the inspector is closed\n", m_program.name);
    } else {
        std::string error;
        if (!m_panel->Open(error)) {
            std::fprintf(stderr, "%s: %s\n", m_program.name, OneLine(error).c_str());
            return;
        }
        m_session->SetInspecting(true);
        std::fprintf(stderr, "%s: the inspector is open (Alt+I closes it)\n", m_program.name);
    }
    // The window is shown again with the panel, or without it, after the events.
}

void InteractiveView::PrintStats() const {
    const SdlAudio::Stats& s = m_audio.GetStats();
    const double mean_ms =
        s.level_checks ? s.level_sum_ms / static_cast<double>(s.level_checks) : 0.0;
    std::fprintf(stderr,
                 "%s: %llu frames presented; audio %s, device buffer %d samples, queue target "
                 "%lld ms, mean queue %.1f ms, %llu underruns, %llu samples dropped; %lld ms "
                 "of machine time dropped after pauses\n",
                 m_program.name, static_cast<unsigned long long>(m_display.PresentedFrames()),
                 m_audio.IsOpen() ? "on" : "off", m_audio.DeviceFrames(),
                 static_cast<long long>(SdlAudio::kTargetNs / pc::kNsPerMs), mean_ms,
                 static_cast<unsigned long long>(s.underruns),
                 static_cast<unsigned long long>(s.dropped_samples),
                 static_cast<long long>(m_pace.DroppedNs() / pc::kNsPerMs));
}

}  // namespace host

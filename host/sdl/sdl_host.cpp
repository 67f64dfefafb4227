#include "host/sdl/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/common/image_io.h"
#include "host/common/message_line.h"
#include "host/common/run_outputs.h"
#include "host/common/run_session.h"
#include "host/common/stop_signals.h"
#include "host/common/video_writer.h"
#include "host/sdl/inspector/inspector_panel.h"
#include "host/sdl/key_router.h"
#include "host/sdl/pacer.h"
#include "host/sdl/sdl_audio.h"
#include "host/sdl/sdl_display.h"
#include "host/sdl/watch_controls.h"
#include "host/sdl/window_module.h"
#include "platform/pc/firmware/bios_data.h"
#include "platform/pc/machine.h"

namespace host {

namespace {

// Machine time between two syncs: input is read, the sound queued and the pace held this often.
constexpr pc::TimeNs kSyncPeriodNs = 5'000'000;
constexpr int kDrainWaitMs = 250;
// Frames are presented while the machine is at most this far behind the wall clock (or the
// sound queue this far below its level)...
constexpr pc::TimeNs kPresentBehindNs = 10'000'000;
// ...and, however far behind, at least this often.
constexpr pc::TimeNs kMaxPresentGapNs = 100'000'000;
// Above speed 1 and in fast forward, frames are shown at most this often.
constexpr pc::TimeNs kFastPresentGapNs = 15'000'000;
// In fast forward, a frame is shown after at least this many times the time the last one took.
constexpr int64_t kForwardPresentShare = 5;
// While paused, the window's events are looked at at least this often.
constexpr int kPausedWaitMs = 50;

// The mixer's samples (48 000 a second from power-on) before a moment of machine time.
uint64_t SoundSamplesAt(pc::TimeNs time_ns) {
    return static_cast<uint64_t>(time_ns) * SdlAudio::kRateHz / pc::kNsPerSecond;
}

pc::TimeNs WallNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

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

// "<program>-001.mp4" (or .keys) in the current directory, or the first number not taken yet.
std::string RecordingName(const char* program, const char* extension) {
    for (int n = 1;; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "%03d", n);
        const std::string name = std::string(program) + "-" + number + extension;
        if (!std::filesystem::exists(name)) return name;
    }
}

// SDL is shut down last, after the window and the audio device are gone.
struct SdlLibrary {
    SdlLibrary() { SDL_SetMainReady(); }
    ~SdlLibrary() { SDL_Quit(); }
    SdlLibrary(const SdlLibrary&) = delete;
    SdlLibrary& operator=(const SdlLibrary&) = delete;
};

// A fingerprint of a frame's picture for the frame log: FNV-1a over its size and its pixels,
// a 32-bit word at a time.
uint64_t PictureHash(const pc::Frame& frame) {
    uint64_t hash = 14695981039346656037ull;
    const auto mix = [&hash](uint64_t word) { hash = (hash ^ word) * 1099511628211ull; };
    mix(static_cast<uint64_t>(frame.width));
    mix(static_cast<uint64_t>(frame.height));
    for (uint32_t pixel : frame.pixels.Rgb()) mix(pixel);
    return hash;
}

// What the window host adds to a run: the picture in the window, the sound on the audio device,
// the keyboard, and the pace of the machine held to the wall clock or the sound device's clock
// at the speed the watching controls set. While the controls hold the machine (paused, or a
// step done), the host waits inside the hook it was in: at a sync when paused, at the vertical
// retrace a step ran to. Machine time does not move meanwhile; keys typed go into the emulated
// keyboard, which holds them until the machine runs on. When the run has ended, the window
// stays on the last screen until a key, a click or its closing (ShowTheEnd).
class InteractiveView : public RunView {
public:
    InteractiveView(const ProgramInfo& program, const HostOptions& options, SdlDisplay& display,
                    SdlAudio& audio)
        : m_program(program),
          m_options(options),
          m_display(display),
          m_audio(audio),
          m_controls(options.speed_log2, false),
          m_close_at_end(options.close_at_end),
          m_video_width(options.video_width),
          m_video_height(options.video_height) {
        if (const char* dump = std::getenv("KIT_SDL_DUMP_FRAME")) m_dump_file = dump;
        m_print_stats = std::getenv("KIT_SDL_STATS") != nullptr;
        if (const char* log = std::getenv("KIT_SDL_FRAME_LOG")) {
            m_frame_log = std::fopen(log, "w");
            if (!m_frame_log) {
                std::fprintf(stderr, "%s: cannot write %s\n", program.name, OneLine(log).c_str());
            }
        }
        // --paused: the machine runs to its first vertical retrace and stops there.
        if (options.paused) m_controls.Step();
        ApplyControls();
    }
    ~InteractiveView() override {
        if (m_frame_log) std::fclose(m_frame_log);
    }
    InteractiveView(const InteractiveView&) = delete;
    InteractiveView& operator=(const InteractiveView&) = delete;

    void Bind(RunSession& session) {
        m_session = &session;
        m_machine = &session.Machine();
        m_router.emplace(m_machine->Keyboard());
        m_panel.emplace(m_display, session.Inspection());
    }

    bool LooksAtFrames() const override { return true; }
    bool ListensToSound() const override { return true; }

    void OnFrame(const pc::Frame& frame) override {
        // The picture is taken into the window only when it is shown (Present): above speed 1
        // and in fast forward most frames never are.
        m_new_frame = true;
        if (m_recording.Active() && !m_recording.AddFrame(frame)) RecordingFailed();
        if (m_frame_log) {
            std::fprintf(m_frame_log, "frame %llu %lld %016llx\n",
                         static_cast<unsigned long long>(frame.number),
                         static_cast<long long>(frame.time_ns),
                         static_cast<unsigned long long>(PictureHash(frame)));
            std::fflush(m_frame_log);
        }
        if (!m_controls.Stepping()) return;
        // A step ends at this retrace: the frame shows at once, and the machine stops here
        // unless more steps are owed.
        m_controls.StepDone();
        ApplyControls();
        Present(WallNs());
        if (!m_controls.Running()) HoldWhilePaused();
    }

    // The audio device takes the sound only while the machine is paced (SdlAudio is muted
    // otherwise).
    void OnAudio(const int16_t* samples, size_t count) override {
        m_audio.Queue(samples, count);
        if (!m_recording.Active()) return;
        // A recording's sound starts at its own start: what came before is skipped.
        const size_t skip = static_cast<size_t>(std::min<uint64_t>(count, m_recording_skip));
        m_recording_skip -= skip;
        if (count > skip && !m_recording.AddSound(samples + skip, count - skip)) RecordingFailed();
    }

    void OnSync(pc::TimeNs now_ns) override {
        // A stop signal ends the run as closing the window does, with every output written.
        if (RunSignals::Caught() != 0) throw pc::PowerOff{};
        PumpEvents();
        NoteWaitingKey();
        if (!m_controls.Running()) {
            if (m_new_frame) Present(WallNs());
            HoldWhilePaused();
        }
        if (!m_controls.Paced()) {
            // A step or fast forward: as fast as the host can, without sound. Fast forward shows
            // a frame now and then, and at most a fifth of the time on showing them (a slow host
            // or build draws the window slowly).
            const pc::TimeNs wall_ns = WallNs();
            if (m_controls.FastForward() && m_new_frame &&
                wall_ns - m_last_present_ns >=
                    std::max(kFastPresentGapNs, kForwardPresentShare * m_present_cost_ns)) {
                Present(wall_ns);
            }
            return;
        }
        // The sound device's clock paces the machine while it plays, the wall clock otherwise.
        m_audio.Update();
        const pc::TimeNs wall_ns = WallNs();
        pc::TimeNs sleep_ns = 0;
        pc::TimeNs behind_ns = 0;
        if (m_audio.Playing()) {
            sleep_ns = m_audio.SleepNs();
            behind_ns = m_audio.BehindNs();
            m_pacer.Resync(now_ns, wall_ns + sleep_ns);
        } else {
            sleep_ns = m_pacer.SleepNs(now_ns, wall_ns);
            behind_ns = m_pacer.BehindNs();
        }
        if (sleep_ns > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(sleep_ns));
        // A machine that cannot keep up (a slow host, a debug build) skips presenting frames,
        // showing one at least every kMaxPresentGapNs, so that machine time keeps to wall time.
        // Above speed 1 frames come faster than a monitor shows them: one at most every
        // kFastPresentGapNs.
        const pc::TimeNs shown_ns = wall_ns + sleep_ns;
        const bool fast = m_controls.SpeedLog2() > 0;
        if (m_new_frame && (!fast || shown_ns - m_last_present_ns >= kFastPresentGapNs) &&
            (behind_ns <= kPresentBehindNs || shown_ns - m_last_present_ns >= kMaxPresentGapNs)) {
            Present(shown_ns);
        }
    }

    void OnKey(const TimedKey& key) override {
        if (m_keys.IsOpen() && !m_keys.Add(key)) KeyRecordingFailed();
    }

    // The end of the run: a recording still going is finished; false when it could not be
    // written.
    bool StopOutputs() {
        if (m_recording.Active()) StopRecording();
        if (m_keys.IsOpen()) StopKeyRecording();
        return m_ok;
    }

    // The window closes with the panel's Dear ImGui before SDL goes.
    void CloseInspector() {
        if (m_panel) m_panel->Close();
    }

    // After the run, unless it was ended from the window (closed, Ctrl+Q, Alt+F4) or
    // --close-at-end: the window shows the picture that the display holds now (the text the
    // program wrote at its end) and says in its title that the run has ended, with its exit
    // status, until a key, a click or the window's closing. Nothing reaches the machine.
    void ShowTheEnd(int status) {
        if (m_ended_from_window || m_close_at_end) return;
        if (!m_machine->DrawPresentState(m_end_screen)) m_end_screen = m_session->DisplayedFrame();
        m_display.SetTitle(m_program.title + std::string(" - ended, exit status ") +
                           std::to_string(status) + " (a key or a click closes the window)");
        m_display.Show(m_end_screen);
        // The end screen bears the last frame's number: the frame dump takes it here.
        if (!m_dump_file.empty() && m_end_screen.width > 0) m_presented = m_end_screen;
        if (m_frame_log) {
            std::fprintf(m_frame_log, "ended %d %lld %lld\n", status,
                         static_cast<long long>(m_machine->Now()),
                         static_cast<long long>(WallNs()));
            std::fflush(m_frame_log);
        }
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

    // The window's figures at the very end; false when one could not be written.
    bool WriteFigures() {
        std::string error;
        if (!m_dump_file.empty() && m_presented.width > 0 &&
            !WritePng(m_dump_file, m_presented, error)) {
            std::fprintf(stderr, "%s: %s\n", m_program.name, OneLine(error).c_str());
            m_ok = false;
        }
        if (m_print_stats) PrintStats();
        return m_ok;
    }

private:
    // An event while the window shows the end: whether it closes the window.
    bool EndsTheEnd(const SDL_Event& event) {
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

    // Whether a key waits in the BIOS keyboard buffer, for the program's note in the title
    // (FIGURES tests for a key only between two morphs). The buffer is looked at in memory as it
    // stands: nothing of the machine's time or state changes.
    void NoteWaitingKey() {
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
    void HoldWhilePaused() {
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
    void PumpEvents() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) HandleEvent(event);
        RefreshIfWanted();
    }

    // Shows the window again where an event asked for it (an expose, a new size, the window
    // shown again): the newest frame when one came since the last was shown, otherwise the
    // picture shown, drawn again only where the window lost it.
    void RefreshIfWanted() {
        if (!m_display.WantsRefresh()) return;
        if (m_new_frame) {
            Present(WallNs());
            return;
        }
        m_display.Refresh(m_session->DisplayedFrame());
        NoteShown();
    }

    void HandleEvent(const SDL_Event& event) {
        // The pointer over the inspector moves in it, scrolls it and picks its tabs; while
        // the machine is held, the panel is drawn again for each.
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

    void Perform(HostAction action) {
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
                if (m_recording.Active()) {
                    StopRecording();
                } else {
                    StartRecording();
                }
                return;
            case HostAction::kToggleKeyRecording:
                if (m_keys.IsOpen()) {
                    StopKeyRecording();
                } else {
                    StartKeyRecording();
                }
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

    // Brings the pacer, the sound and the title in line with the controls.
    void ApplyControls() {
        const bool paced = m_controls.Paced();
        m_pacer.SetSpeed(m_controls.SpeedLog2());
        if (paced && !m_was_paced) m_pacer.Restart();  // nothing to catch up after a hold
        m_was_paced = paced;
        m_audio.SetSpeed(m_controls.SpeedLog2(), kSyncPeriodNs);
        m_audio.SetMuted(!paced);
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
        if (m_frame_log && (state != m_logged_state || m_controls.SpeedLog2() != m_logged_speed)) {
            std::fprintf(m_frame_log, "controls %s %d %lld %lld\n", state, m_controls.SpeedLog2(),
                         static_cast<long long>(m_machine ? m_machine->Now() : 0),
                         static_cast<long long>(WallNs()));
            std::fflush(m_frame_log);
        }
        m_logged_state = state;
        m_logged_speed = m_controls.SpeedLog2();
    }

    // Shows the newest frame the machine handed over, drawn straight from it.
    void Present(pc::TimeNs wall_ns) {
        const pc::TimeNs start_ns = WallNs();
        const pc::Frame& frame = m_session->DisplayedFrame();
        m_display.Show(frame);
        m_taken_time_ns = frame.time_ns;
        if (!m_dump_file.empty()) m_taken = frame;
        m_new_frame = false;
        m_last_present_ns = wall_ns;
        m_present_cost_ns = WallNs() - start_ns;
        NoteShown();
    }

    // Notes a newly shown frame: for the frame dump and the frame log.
    void NoteShown() {
        const uint64_t shown = m_display.ShownFrame();
        if (shown == m_noted_shown) return;
        m_noted_shown = shown;
        if (!m_dump_file.empty()) m_presented = m_taken;
        if (m_frame_log) {
            std::fprintf(m_frame_log, "present %llu %lld %lld\n",
                         static_cast<unsigned long long>(shown),
                         static_cast<long long>(m_taken_time_ns), static_cast<long long>(WallNs()));
            std::fflush(m_frame_log);
        }
    }

    void TakeScreenshot(const pc::Frame& frame) {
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

    // Alt+F12: a video of what the machine does from now on, at its own time (pauses and speeds
    // change nothing in it), beginning with the frame on the display.
    void StartRecording() {
        VideoSettings settings;
        settings.file = RecordingName(m_program.name, ".mp4");
        settings.width = m_video_width;
        settings.height = m_video_height;
        std::string error;
        m_recording_unfinished.emplace(settings.file);
        if (!m_recording.Start(OpenVideoWriter, settings, m_machine->Now(), error)) {
            std::fprintf(stderr, "%s: %s\n", m_program.name, OneLine(error).c_str());
            m_recording_unfinished.reset();
            return;
        }
        if (!m_recording.AddFrameShownAtStart(m_session->DisplayedFrame())) {
            RecordingFailed();
            return;
        }
        // The sound the session still holds back from before the start is not the recording's.
        const uint64_t start = SoundSamplesAt(m_machine->Now());
        const uint64_t sent = m_session->SoundSamplesSent();
        m_recording_skip = start > sent ? start - sent : 0;
        std::fprintf(stderr, "%s: recording %s (Alt+F12 stops)\n", m_program.name,
                     settings.file.c_str());
    }

    void StopRecording() {
        const pc::TimeNs end_ns = m_machine->Now();
        // The sound up to the end: of what the session still holds back, the part after the
        // start and before the end.
        const std::span<const int16_t> held = m_session->HeldSound();
        const uint64_t sent = m_session->SoundSamplesSent();
        const uint64_t first = sent + m_recording_skip;
        const uint64_t last = std::min<uint64_t>(SoundSamplesAt(end_ns), sent + held.size());
        m_recording_skip = 0;
        if (last > first && !m_recording.AddSound(held.data() + (first - sent),
                                                  static_cast<size_t>(last - first))) {
            RecordingFailed();
            return;
        }
        const double seconds = static_cast<double>(end_ns - m_recording.StartNs()) / 1e9;
        const uint64_t frames = m_recording.Frames();
        std::string error;
        if (m_recording.Stop(end_ns, error)) {
            std::fprintf(stderr, "%s: recorded %s: %.1f s, %llu frames\n", m_program.name,
                         m_recording.File().c_str(), seconds,
                         static_cast<unsigned long long>(frames));
        } else {
            std::fprintf(stderr, "%s: %s; the recording stopped\n", m_program.name,
                         OneLine(error).c_str());
        }
        m_recording_unfinished.reset();
    }

    // Alt+I: the inspector beside the picture, watching the machine from the next frame on;
    // closed, it lets go of the machine (unless --inspect needs it).
    void ToggleInspector() {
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

    // Alt+R: the keys that reach the emulated keyboard, as a key script, from power-on (the keys
    // before the start included, so that the script replays the run) until Alt+R again or the
    // run's end.
    void StartKeyRecording() {
        const std::string name = RecordingName(m_program.name, ".keys");
        std::string error;
        if (!m_keys.Open(name, error)) {
            std::fprintf(stderr, "%s: %s\n", m_program.name, OneLine(error).c_str());
            return;
        }
        bool written = m_keys.AddText(KeyScriptHeader(
            m_program.name, m_options, m_machine->Config().clock_seconds.value_or(0), name));
        for (const TimedKey& key : m_session->KeysSoFar()) written = written && m_keys.Add(key);
        if (!written) {
            KeyRecordingFailed();
            return;
        }
        std::fprintf(stderr, "%s: recording the keys to %s (Alt+R stops)\n", m_program.name,
                     OneLine(name).c_str());
    }

    void StopKeyRecording() {
        const pc::TimeNs end_ns = m_machine->Now();
        if (!m_keys.AddText(KeyScriptEnd(end_ns, false))) {
            KeyRecordingFailed();
            return;
        }
        const size_t keys = m_keys.Keys();
        const std::string name = m_keys.File();
        std::string error;
        if (m_keys.Close(error)) {
            std::fprintf(stderr, "%s: recorded the keys to %s: %zu keys, up to %s s\n",
                         m_program.name, OneLine(name).c_str(), keys, ExactSeconds(end_ns).c_str());
        } else {
            std::fprintf(stderr, "%s: %s; the key recording stopped\n", m_program.name,
                         OneLine(error).c_str());
        }
    }

    // A key recording that cannot be written stops with its message and its file removed; the
    // run goes on.
    void KeyRecordingFailed() {
        std::fprintf(stderr, "%s: %s; the key recording stopped\n", m_program.name,
                     OneLine(m_keys.Error()).c_str());
        m_keys.Abandon();
    }

    // A recording that cannot be written stops with its message and its file removed; the run
    // goes on (as after a screenshot that could not be written).
    void RecordingFailed() {
        std::fprintf(stderr, "%s: %s; the recording stopped\n", m_program.name,
                     OneLine(m_recording.Error()).c_str());
        m_recording.Abandon();
        m_recording_unfinished.reset();
    }

    void PrintStats() const {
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
                     static_cast<long long>(m_pacer.DroppedNs() / pc::kNsPerMs));
    }

    const ProgramInfo& m_program;
    const HostOptions& m_options;
    SdlDisplay& m_display;
    SdlAudio& m_audio;
    RunSession* m_session = nullptr;
    pc::Machine* m_machine = nullptr;
    std::optional<KeyRouter> m_router;
    std::optional<InspectorPanel> m_panel;  // Alt+I
    Pacer m_pacer;
    WatchControls m_controls;
    bool m_was_paced = true;
    std::string m_title;
    bool m_key_waiting = false;        // a key waits in the BIOS buffer (the program's note)
    bool m_ended_from_window = false;  // closed, Ctrl+Q or Alt+F4: no end screen
    bool m_close_at_end;               // --close-at-end: no end screen either
    pc::Frame m_end_screen;            // what the window shows after the run
    std::string m_dump_file;  // KIT_SDL_DUMP_FRAME: the last presented frame, written at the end
    pc::Frame m_taken;        // the frame taken into the window last (for the dump)
    pc::Frame m_presented;
    pc::TimeNs m_last_present_ns = 0;
    pc::TimeNs m_present_cost_ns = 0;  // the wall time the last Present took
    bool m_new_frame = false;          // the machine finished a frame that was not taken yet
    pc::TimeNs m_taken_time_ns = 0;    // of the frame taken into the window last
    uint64_t m_noted_shown = 0;
    // KIT_SDL_FRAME_LOG: one line for every frame the machine finished ("frame NUMBER TIME_NS
    // HASH"), for every frame the window showed ("present NUMBER TIME_NS WALL_NS") and for
    // every change of the controls ("controls STATE SPEED_LOG2 MACHINE_NS WALL_NS"). Wall times
    // are of the host's steady clock.
    std::FILE* m_frame_log = nullptr;
    std::string m_logged_state;
    int m_logged_speed = 0;
    bool m_print_stats = false;  // KIT_SDL_STATS: the host's figures on standard error at the end
    VideoRecording m_recording;  // Alt+F12
    KeyScriptFile m_keys;        // Alt+R
    std::optional<UnfinishedFile> m_recording_unfinished;
    uint64_t m_recording_skip = 0;  // samples still to come from before the recording's start
    int m_video_width;
    int m_video_height;
    bool m_ok = true;
};

}  // namespace

int RunWindow(const ProgramInfo& program, const HostOptions& options) {
    // Before SDL starts, which then leaves the stop signals to the run.
    RunSignals signals;
    SdlLibrary library;
    SdlDisplay display;
    std::string error;
    // The window opens with the title of the controls it starts with.
    const std::string title =
        WatchControls(options.speed_log2, options.paused)
            .Title(program.title, options.speed_log2 != 0 && !TimeStretch::Available());
    if (!display.Open(title.c_str(), options.scale, options.fullscreen, error)) {
        std::fprintf(stderr, "%s: no display is available (%s); run with --headless\n",
                     program.name, OneLine(error).c_str());
        return 1;
    }
    SdlAudio audio;
    if (!audio.Open(error)) {
        std::fprintf(stderr, "%s: no audio device (%s); running without sound\n", program.name,
                     OneLine(error).c_str());
    }
    InteractiveView view(program, options, display, audio);
    RunSession session(program, options, view, kSyncPeriodNs, OpenVideoWriter);
    view.Bind(session);
    int status = session.Run();
    audio.Drain(kDrainWaitMs);
    const bool written = session.Finish(false);
    if (!view.StopOutputs() || !written) {
        if (status == 0) status = 1;
    }
    // A run stopped by a signal reports it as a shell does, as a headless run does, and its
    // window closes at once, as after Ctrl+Q.
    if (const int stop = RunSignals::Status(); stop != 0) {
        view.CloseInspector();
        view.WriteFigures();
        return stop;
    }
    view.ShowTheEnd(status);
    view.CloseInspector();
    if (!view.WriteFigures() && status == 0) status = 1;
    return status;
}

}  // namespace host

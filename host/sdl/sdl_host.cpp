#include "host/sdl/sdl_host.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "host/common/image_io.h"
#include "host/common/run_session.h"
#include "host/sdl/key_router.h"
#include "host/sdl/pacer.h"
#include "host/sdl/sdl_audio.h"
#include "host/sdl/sdl_display.h"
#include "platform/pc/machine.h"
#include "platform/pc/vga/vga.h"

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

// SDL is shut down last, after the window and the audio device are gone.
struct SdlLibrary {
    SdlLibrary() { SDL_SetMainReady(); }
    ~SdlLibrary() { SDL_Quit(); }
    SdlLibrary(const SdlLibrary&) = delete;
    SdlLibrary& operator=(const SdlLibrary&) = delete;
};

// What the window host adds to a run: the picture in the window, the sound on the audio device,
// the keyboard, and the pace of the machine held to the wall clock or the sound device's clock.
class InteractiveView : public RunView {
public:
    InteractiveView(const ProgramInfo& program, SdlDisplay& display, SdlAudio& audio)
        : m_program(program), m_display(display), m_audio(audio) {
        if (const char* dump = std::getenv("KIT_SDL_DUMP_FRAME")) m_dump_file = dump;
        m_print_stats = std::getenv("KIT_SDL_STATS") != nullptr;
    }

    void Bind(pc::Machine& machine) {
        m_machine = &machine;
        m_router.emplace(machine.Keyboard());
    }

    bool LooksAtFrames() const override { return true; }
    bool ListensToSound() const override { return true; }

    void OnFrame(const pc::Frame& frame) override {
        m_display.TakeFrame(frame);
        if (!m_dump_file.empty()) m_pending = frame;
    }

    void OnAudio(const int16_t* samples, size_t count) override { m_audio.Queue(samples, count); }

    void OnSync(pc::TimeNs now_ns) override {
        PumpEvents();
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
        if (m_display.HasNewFrame() &&
            (behind_ns <= kPresentBehindNs || wall_ns - m_last_present_ns >= kMaxPresentGapNs)) {
            m_display.Present();
            m_last_present_ns = wall_ns;
            if (!m_dump_file.empty()) m_presented = m_pending;
        }
    }

    // The window's own outputs at the end of the run; false when one could not be written.
    bool Finish() {
        std::string error;
        if (!m_dump_file.empty() && m_presented.width > 0 &&
            !WritePng(m_dump_file, m_presented, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            m_ok = false;
        }
        if (m_print_stats) PrintStats();
        return m_ok;
    }

private:
    void PumpEvents() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            switch (event.type) {
                case SDL_QUIT:
                    throw pc::PowerOff{};
                case SDL_KEYDOWN:
                case SDL_KEYUP:
                    Perform(m_router->OnKey(event.key));
                    break;
                case SDL_RENDER_DEVICE_RESET:
                    m_display.OnDeviceReset();
                    break;
                case SDL_WINDOWEVENT:
                    if (event.window.event == SDL_WINDOWEVENT_CLOSE) throw pc::PowerOff{};
                    if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) m_router->ReleaseAll();
                    m_display.OnWindowEvent(event.window);
                    break;
                default:
                    break;
            }
        }
    }

    void Perform(HostAction action) {
        if (action == HostAction::kToggleFullscreen) m_display.ToggleFullscreen();
        if (action != HostAction::kScreenshot) return;
        const std::string name = ScreenshotName(m_program.name);
        std::string error;
        if (WritePng(name, m_machine->Vga().LastFrame(), error)) {
            std::fprintf(stderr, "%s: screenshot %s\n", m_program.name, name.c_str());
        } else {
            std::fprintf(stderr, "%s: %s\n", m_program.name, error.c_str());
        }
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
    SdlDisplay& m_display;
    SdlAudio& m_audio;
    pc::Machine* m_machine = nullptr;
    std::optional<KeyRouter> m_router;
    Pacer m_pacer;
    std::string m_dump_file;  // KIT_SDL_DUMP_FRAME: the last presented frame, written at the end
    pc::Frame m_pending;
    pc::Frame m_presented;
    pc::TimeNs m_last_present_ns = 0;
    bool m_print_stats = false;  // KIT_SDL_STATS: the host's figures on standard error at the end
    bool m_ok = true;
};

}  // namespace

int RunInteractive(const ProgramInfo& program, const HostOptions& options) {
    SdlLibrary library;
    SdlDisplay display;
    std::string error;
    if (!display.Open(program.title, options.scale, options.fullscreen, error)) {
        std::fprintf(stderr, "%s: no display is available (%s); run with --headless\n",
                     program.name, error.c_str());
        return 1;
    }
    SdlAudio audio;
    if (!audio.Open(error)) {
        std::fprintf(stderr, "%s: no audio device (%s); running without sound\n", program.name,
                     error.c_str());
    }
    InteractiveView view(program, display, audio);
    RunSession session(program, options, view, kSyncPeriodNs);
    view.Bind(session.Machine());
    int status = session.Run();
    audio.Drain(kDrainWaitMs);
    const bool written = session.Finish(false);
    if (!view.Finish() || !written) {
        if (status == 0) status = 1;
    }
    return status;
}

}  // namespace host

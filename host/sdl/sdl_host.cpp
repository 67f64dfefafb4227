#include "host/sdl/sdl_host.h"

#include <SDL.h>

#include <cstdio>
#include <string>

#include "host/common/message_line.h"
#include "host/common/run_session.h"
#include "host/common/stop_signals.h"
#include "host/common/video_writer.h"
#include "host/sdl/interactive_view.h"
#include "host/sdl/sdl_audio.h"
#include "host/sdl/sdl_display.h"
#include "host/sdl/time_stretch.h"
#include "host/sdl/watch_controls.h"
#include "host/sdl/window_module.h"
#include "host/sdl/window_pace.h"

namespace host {

namespace {

constexpr int kDrainWaitMs = 250;

// SDL is shut down last, after the window and the audio device are gone.
struct SdlLibrary {
    SdlLibrary() { SDL_SetMainReady(); }
    ~SdlLibrary() { SDL_Quit(); }
    SdlLibrary(const SdlLibrary&) = delete;
    SdlLibrary& operator=(const SdlLibrary&) = delete;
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
    view.StopOutputs();
    if (!written && status == 0) status = 1;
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

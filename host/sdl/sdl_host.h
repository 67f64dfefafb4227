// The interactive host: an SDL2 window, the audio device and the keyboard.
#pragma once

#include "host/common/options.h"
#include "host/common/program_info.h"

namespace host {

// Runs the program in a window until it ends or the window is closed; returns the exit status.
// Without a display it fails at once with one line that names --headless. The window host is a
// module (window_module.h), opened here; without it (or with one that cannot be opened) this
// fails at once too, saying why and naming --headless.
int RunInteractive(const ProgramInfo& program, const HostOptions& options);

}  // namespace host

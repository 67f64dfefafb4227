#include "host/sdl/sdl_host.h"

#include <cstdio>

namespace host {

// FIXME: the SDL2 window, audio and keyboard come with the interactive host; until then only
// headless runs work.
int RunInteractive(const ProgramInfo& program, const HostOptions&) {
    std::fprintf(stderr, "%s: no interactive display is available yet; run with --headless\n", program.name);
    return 1;
}

}  // namespace host

// The interactive host of a build without SDL2 (KIT_WITH_SDL off): only headless runs work.
#include <cstdio>

#include "host/sdl/sdl_host.h"

namespace host {

int RunInteractive(const ProgramInfo& program, const HostOptions&) {
    std::fprintf(stderr, "%s: this build has no window (built without SDL2); run with --headless\n",
                 program.name);
    return 1;
}

}  // namespace host

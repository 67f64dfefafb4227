// The executables' side of the window host: RunInteractive opens the window module and runs the
// program in it.
#include <cstdio>
#include <string>

#include "host/sdl/sdl_host.h"
#include "host/sdl/window_module.h"

namespace host {

int RunInteractive(const ProgramInfo& program, const HostOptions& options) {
    std::string why;
    const auto* module = reinterpret_cast<const KitWindowModule*>(
        OpenHostModule(KIT_WINDOW_MODULE_FILE, kWindowModuleEntry, kWindowModuleAbi, why));
    if (!module) {
        std::fprintf(stderr, "%s: no window is available (%s); run with --headless\n", program.name,
                     why.c_str());
        return 1;
    }
    return module->run(&program, &options);
}

}  // namespace host

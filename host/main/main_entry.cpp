#include "host/main/main_entry.h"

#include <cstdio>

#include "host/common/options.h"
#include "host/headless/headless_host.h"
#include "host/sdl/sdl_host.h"

namespace host {

int RunMain(int argc, char** argv, const ProgramInfo& program) {
    HostOptions options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "%s: %s\n", program.name, error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(HelpText(program.name).c_str(), stdout);
        return 0;
    }
    if (options.headless) return RunHeadless(program, options);
    return RunInteractive(program, options);
}

}  // namespace host

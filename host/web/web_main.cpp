// The page's module: what its script calls. The programs it holds are listed in
// kPagePrograms, made by the build from every program it has (host/web/CMakeLists.txt).
#include <emscripten.h>

#include <string>
#include <vector>

#include "host/web/page_programs.h"
#include "host/web/web_host.h"

namespace {

std::vector<const host::ProgramInfo*> Programs() {
    return {std::begin(host::web::kPagePrograms), std::end(host::web::kPagePrograms)};
}

}  // namespace

extern "C" {

// The names of the programs in the module, separated by spaces.
EMSCRIPTEN_KEEPALIVE const char* kit_programs() {
    static std::string names;
    names.clear();
    for (const host::ProgramInfo* program : Programs()) {
        if (!names.empty()) names += ' ';
        names += program->name;
    }
    return names.c_str();
}

// Runs a program (host::web::RunInPage) to its end; the worker calls it, and waits for the
// page's animation frames inside it.
EMSCRIPTEN_KEEPALIVE int kit_run(const char* name, const char* command_line) {
    return host::web::RunInPage(Programs(), name, command_line);
}

}  // extern "C"

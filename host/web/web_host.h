// The web host: runs a program of the page's module in the browser (Emscripten), in the page's
// Web Worker. The picture goes to the page's canvas, the sound to its audio graph, the page's key
// events to the emulated keyboard, and the machine runs in bursts paced by the page's animation
// frames and its audio clock (WebPacer), waiting between them. The worker's script
// (web/machine_worker.js) supplies Module.kitPage, the other side of every call here.
#pragma once

#include <string>
#include <vector>

#include "host/common/program_info.h"

namespace host::web {

// Runs the named program with a command line of host options and program arguments, one per
// line, as an executable takes them. Returns the run's exit status: the program's exit code, 0
// when the page stopped it, 2 for an unknown program or a bad option.
int RunInPage(const std::vector<const ProgramInfo*>& programs, const std::string& name,
              const std::string& command_line);

}  // namespace host::web

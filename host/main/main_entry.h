// The main function of every program executable.
#pragma once

#include "host/common/program_info.h"

namespace host {

// Parses the host options, then runs the program in a window or headless. Returns the process's
// exit status: the program's exit code, 2 for a bad host option (docs/running.md has them all).
int RunMain(int argc, char** argv, const ProgramInfo& program);

}  // namespace host

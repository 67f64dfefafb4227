// The headless host: no window and no sound device. Machine time runs as fast as the host can;
// scripted keys go in, screenshots and a WAV of the whole sound come out.
#pragma once

#include "host/common/options.h"
#include "host/common/program_info.h"

namespace host {

// Runs the program to its end or to the --frames/--seconds limit; returns the exit status.
int RunHeadless(const ProgramInfo& program, const HostOptions& options);

}  // namespace host

// What the host needs to run FIGURES.
#pragma once

#include "host/common/program_info.h"

namespace programs::figures {

extern const host::ProgramInfo kProgramInfo;

}  // namespace programs::figures

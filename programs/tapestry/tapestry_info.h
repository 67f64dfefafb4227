// What TAPESTRY's executable and its tests tell the host about the program.
#pragma once

#include "host/common/program_info.h"
#include "programs/tapestry/tapestry.h"

namespace programs::tapestry {

inline const host::ProgramInfo kTapestryInfo{"tapestry", "TAPESTRY", &Main, 0};

}  // namespace programs::tapestry

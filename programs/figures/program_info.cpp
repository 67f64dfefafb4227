#include "programs/figures/program_info.h"

#include "programs/figures/figures.h"

namespace programs::figures {

// FIGURES allocates nothing, so it takes the default heap.
const host::ProgramInfo kProgramInfo{"figures", "FIGURES", &Main};

}  // namespace programs::figures

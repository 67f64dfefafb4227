/*
 * Passes the command line and kProgramInfo to host::RunMain, whose result becomes the exit status.
 */
#include "host/common/main_entry.h"
#include "programs/figures/program_info.h"

int main(int argc, char** argv) {
    return host::RunMain(argc, argv, programs::figures::kProgramInfo);
}

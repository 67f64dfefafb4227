/*
 * Passes ProbeMain to the host's runner and returns its result.
 */
#include "host/main/main_entry.h"
#include "tests/host/probe/probe.h"

int main(int argc, char** argv) {
    return host::RunMain(argc, argv, host::ProgramInfo{"hostprobe", "PROBE", &probe::ProbeMain, 0});
}

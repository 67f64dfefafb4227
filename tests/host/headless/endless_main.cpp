#include "host/main/main_entry.h"
#include "tests/host/headless/endless_probe.h"

int main(int argc, char** argv) {
    return host::RunMain(argc, argv,
                         host::ProgramInfo{"endless", "ENDLESS", &endless::EndlessMain, 0});
}

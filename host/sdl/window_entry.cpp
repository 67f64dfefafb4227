// The window module's one exported symbol: its table.
#include "host/module_key.h"
#include "host/sdl/window_module.h"

namespace {

int Run(const host::ProgramInfo* program, const host::HostOptions* options) {
    return host::RunWindow(*program, *options);
}

const KitWindowModule kModule{{host::kWindowModuleAbi, KIT_MODULE_BUILD_KEY}, Run};

}  // namespace

extern "C" __attribute__((visibility("default"))) const KitModuleHeader* zephyria_window_module() {
    return &kModule.header;
}

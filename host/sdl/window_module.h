// The window host as a module of its own (zephyria-window.so in the module directory,
// host/common/host_module.h): everything in host/sdl/ with SDL2 and SoundTouch, which only a run
// in a window opens, so that a headless run loads neither. The module is not self-contained: it
// runs the executable's own machine and run session, whose symbols the executable exports to it
// (host/main/window_exports.list), so it is taken only from the same build (its header's key).
#pragma once

#include <cstdint>

#include "host/common/host_module.h"
#include "host/common/options.h"
#include "host/common/program_info.h"

extern "C" {

struct KitWindowModule {
    KitModuleHeader header;  // abi_version: host::kWindowModuleAbi
    // host::RunWindow.
    int (*run)(const host::ProgramInfo* program, const host::HostOptions* options);
};

}  // extern "C"

namespace host {

// The window module's table, version 1 ('W' 1).
constexpr uint32_t kWindowModuleAbi = 0x57000001;
constexpr const char* kWindowModuleEntry = "zephyria_window_module";

// In the module: runs the program in a window until it ends or the window is closed; returns
// the exit status. Without a display it fails at once with one line that names --headless.
int RunWindow(const ProgramInfo& program, const HostOptions& options);

}  // namespace host

// The hosts' parts that need large libraries, each a shared object of its own that a run opens
// only when it needs it: the video writer (FFmpeg's libraries) for a video, the window host
// (SDL2 and SoundTouch) for a run in a window. A run without them maps none of those libraries,
// and the process starts in a few milliseconds.
//
// The modules live in the package's module directory under the prefix (lib/<architecture>/
// zephyria/, KIT_INSTALL_MODULE_DIR), found from the executable's own directory
// (KIT_MODULE_DIR_FROM_BIN: ../lib/x86_64-linux-gnu/zephyria from bin/), so that the installed
// tree works under any prefix; the build tree keeps the same layout (build/lib/.../zephyria/,
// the same way from build/bin/ and build/tests/). A module exports one function, which returns its
// table; every table begins with a KitModuleHeader, whose layout never changes, so that a module of
// another build is refused with a message before anything else of it is used.
#pragma once

#include <cstdint>
#include <string>

extern "C" {

// The head of every module's table.
struct KitModuleHeader {
    // The layout of the rest of the table (the module's own kind of table and its version).
    uint32_t abi_version;
    // The build that made the module: KIT_MODULE_BUILD_KEY, the package's version and a hash of
    // every interface the module shares with the executables (host/module_key.h, generated).
    const char* build_key;
};

}  // extern "C"

namespace host {

// The build key of this build: a module is taken only with the same key.
const char* ModuleBuildKey();

// The directory this executable's modules are in ("" when the executable's is unknown).
std::string ModuleDirectory();

// Opens file in the module directory and returns its table, once the header says the table's
// abi_version and this build's key; null with why (one line: "its module PATH is missing", "...
// cannot be opened: REASON", "... is from another build ...") otherwise. A module stays open for
// the rest of the process. The same file opened again gives the same answer.
const KitModuleHeader* OpenHostModule(const std::string& file, const char* entry,
                                      uint32_t abi_version, std::string& why);

}  // namespace host

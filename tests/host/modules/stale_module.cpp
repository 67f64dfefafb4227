// Modules that the loader must refuse, for its tests: one of another build (another key), one of
// this build with a newer table, and a shared object that is no module. Each that has tables
// answers for the video module and for the window module alike.
#include "host/common/host_module.h"
#include "host/module_key.h"

#if defined(STALE_KEY) || defined(STALE_TABLE)

namespace {

#ifdef STALE_KEY
constexpr const char* kKey = "0.9.0-0123456789abcdef";
constexpr uint32_t kVideoTable = 0x56000001;
constexpr uint32_t kWindowTable = 0x57000001;
#else
constexpr const char* kKey = KIT_MODULE_BUILD_KEY;
constexpr uint32_t kVideoTable = 0x56000002;
constexpr uint32_t kWindowTable = 0x57000002;
#endif

// The header alone: the loader reads nothing after it before it has taken the module.
const KitModuleHeader kVideo{kVideoTable, kKey};
const KitModuleHeader kWindow{kWindowTable, kKey};

}  // namespace

extern "C" __attribute__((visibility("default"))) const KitModuleHeader* zephyria_video_module() {
    return &kVideo;
}

extern "C" __attribute__((visibility("default"))) const KitModuleHeader* zephyria_window_module() {
    return &kWindow;
}

#else

extern "C" __attribute__((visibility("default"))) int zephyria_something_else() { return 1; }

#endif

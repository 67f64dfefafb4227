#include "host/common/host_module.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "host/common/message_line.h"
#include "host/common/run_setup.h"
#include "host/module_key.h"

namespace host {

namespace {

using ModuleEntry = const KitModuleHeader* (*)();

struct OpenedModule {
    const KitModuleHeader* table = nullptr;
    std::string why;
};

OpenedModule Refused(const std::string& why) { return OpenedModule{nullptr, why}; }

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

OpenedModule Open(const std::string& path, const char* entry, uint32_t abi_version) {
    const std::string module = "its module " + path;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return Refused(module + " is missing");
        return Refused(module + " cannot be opened (" + std::strerror(errno) + ")");
    }
    // Every symbol is bound now: a module that needs what this executable lacks fails here,
    // with the loader's message, instead of at its first call.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // The loader's message names the file first; the message has named it already.
        const char* error = ::dlerror();
        std::string reason = error ? error : "unknown error";
        if (reason.rfind(path + ": ", 0) == 0) reason.erase(0, path.size() + 2);
        return Refused(module + " cannot be opened (" + reason + ")");
    }
    void* symbol = ::dlsym(handle, entry);
    if (!symbol) {
        ::dlclose(handle);
        return Refused(module + " is not a module of this program (it has no " + entry + ")");
    }
    ModuleEntry get_table = nullptr;
    std::memcpy(&get_table, &symbol, sizeof get_table);
    const KitModuleHeader* table = get_table();
    const std::string key = table && table->build_key ? table->build_key : "none";
    std::string refused;
    if (key != ModuleBuildKey()) {
        refused = module + " is from another build (" + key + "; this program's is " +
                  ModuleBuildKey() + "): install the program and its modules together";
    } else if (table->abi_version != abi_version) {
        refused = module + " has another table (" + Hex(table->abi_version) +
                  "; this program reads " + Hex(abi_version) + ")";
    }
    if (!refused.empty()) {
        ::dlclose(handle);
        return Refused(refused);
    }
    return OpenedModule{table, ""};
}

}  // namespace

const char* ModuleBuildKey() { return KIT_MODULE_BUILD_KEY; }

std::string ModuleDirectory() {
    const std::string executable_dir = ExecutableDirectory();
    if (executable_dir.empty()) return {};
    return (std::filesystem::path(executable_dir) / KIT_MODULE_DIR_FROM_BIN)
        .lexically_normal()
        .string();
}

const KitModuleHeader* OpenHostModule(const std::string& file, const char* entry,
                                      uint32_t abi_version, std::string& why) {
    static std::mutex mutex;
    static std::map<std::string, OpenedModule> opened;
    const std::string directory = ModuleDirectory();
    if (directory.empty()) {
        why = "the directory of its module " + file + " is unknown (/proc/self/exe is unreadable)";
        return nullptr;
    }
    const std::string path = (std::filesystem::path(directory) / file).string();
    std::lock_guard lock(mutex);
    auto it = opened.find(path);
    if (it == opened.end()) it = opened.emplace(path, Open(path, entry, abi_version)).first;
    why = OneLine(it->second.why);
    return it->second.table;
}

}  // namespace host

// DOS files for the programs: opened by a DOS name, case-insensitively (so "Skimmer.F14" finds
// SKIMMER.F14), in the current directory first and then in the data directory where the build
// or the installation put the data files (a plain name only: a name with a path is looked up
// where it says). Only regular files open. Errors are kept pending, as
// the programs' runtime does with I/O checking off: the caller takes the error and clears it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

class Files {
public:
    Files() = default;
    ~Files();
    Files(const Files&) = delete;
    Files& operator=(const Files&) = delete;

    void Reset(std::string current_dir, std::string data_dir);
    // A further directory to look in after the data directory (plain names only).
    void AddDataDirectory(std::string dir);
    // A handle, or -1 with the error pending.
    int Open(std::string_view dos_name);
    uint32_t Size(int handle);
    // Reads up to count bytes; fewer than asked sets error 100 when exact.
    uint32_t Read(int handle, uint8_t* dst, uint32_t count, bool exact);
    void Close(int handle);
    int TakeError();
    bool ErrorPending() const { return m_error != 0; }
    // The host path that a DOS name resolves to, or "" (for tests and tools).
    std::string Resolve(std::string_view dos_name) const;

private:
    struct OpenFile {
        std::FILE* file = nullptr;
        uint32_t size = 0;
    };
    OpenFile* Get(int handle);
    std::string ResolveIn(const std::string& directory, std::string_view dos_name) const;

    std::string m_current_dir = ".";
    std::vector<std::string> m_data_dirs;
    std::vector<OpenFile> m_files;
    int m_error = 0;
};

}  // namespace pc

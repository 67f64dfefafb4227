// Runs a built program from a shell as a user would: in a scratch directory of its own, with the
// host's options and the program's arguments on its command line, its standard output kept.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace program_test {

// A new empty directory under the temporary directory, removed with the object.
class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::string& name)
        : m_path(std::filesystem::temp_directory_path() /
                 (name + "_" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

struct ShellResult {
    int status = -1;  // the exit status; -1 when the program did not exit by itself
    std::string out;  // standard output, the console's carriage returns taken out
};

// Runs build/bin/<program> with `arguments` (as a shell reads them) in `dir`.
inline ShellResult RunExecutable(const std::filesystem::path& dir, const std::string& program,
                                 const std::string& arguments) {
    const std::string command =
        "cd '" + dir.string() + "' && '" KIT_BIN_DIR "/" + program + "' " + arguments;
    ShellResult result;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr) << command;
    if (!pipe) return result;
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) result.out.append(buffer, n);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status)) << command;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::erase(result.out, '\r');
    return result;
}

}  // namespace program_test

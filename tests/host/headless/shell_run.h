// Runs a shell command line for the host's process tests and takes what it wrote on standard
// output and its exit status.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace host_test {

struct ShellResult {
    std::string out;
    int status = -1;  // the exit status; -1 when the process did not exit (a signal ended it)
};

inline ShellResult RunShell(const std::string& command) {
    ShellResult r;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return r;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, got);
    const int raw = ::pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

}  // namespace host_test

// Runs shell command lines from tests and takes what they wrote and how they ended.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/scratch.h"

extern char** environ;

namespace test_support {

struct Process {
    int status = -1;  // the exit status; -1 when the process did not exit (a signal ended it)
    std::string out;  // standard output
    std::string err;  // standard error
};

// One word for the shell: the text in single quotes.
inline std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// Runs the command line in dir (the current directory when none is given) and takes its
// standard output (unless the line sends it elsewhere), its standard error (through a file of
// its own in the temporary folder) and its exit status.
inline Process Shell(const std::string& command, const std::filesystem::path& dir = {}) {
    std::string err = (std::filesystem::temp_directory_path() / "kit-stderr-XXXXXX").string();
    const int fd = ::mkstemp(err.data());
    if (fd < 0) return {};
    ::close(fd);
    const std::string line = (dir.empty() ? "" : "cd " + Quote(dir.string()) + " && ") + "{ " +
                             command + " ; } 2>" + Quote(err);
    Process p;
    if (std::FILE* pipe = ::popen(line.c_str(), "r")) {
        char buffer[4096];
        while (const size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
            p.out.append(buffer, got);
        const int raw = ::pclose(pipe);
        p.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    p.err = ReadText(err);
    std::filesystem::remove(err);
    return p;
}

// Whether a command of that name is on the PATH.
inline bool HaveCommand(const std::string& name) {
    return Shell("command -v " + Quote(name) + " >/dev/null").status == 0;
}

// The shell's words for a command under a file size limit of `blocks` (ulimit -f) that keeps its
// exit status: the limit holds for the command alone, and its standard error goes through a pipe
// that the limit does not hold for, so that its messages reach a file even at a limit of 0.
inline std::string UnderFileSizeLimit(int blocks, const std::string& command) {
    return "{ (ulimit -f " + std::to_string(blocks) + "; " + command +
           ") 2>&1; echo $? >limited.status; } | cat >&2; exit $(cat limited.status)";
}

// Runs a shell command line with standard output on a pipe that nobody reads: its reading end
// is closed before the command starts, so that the first write to it fails. The exit status, or
// -1 when a signal ended the shell.
inline int ShellIntoClosedPipe(const std::string& command) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return -1;
    ::close(pipe_ends[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    std::string shell = "/bin/sh";
    std::string flag = "-c";
    std::string line = command;
    char* argv[] = {shell.data(), flag.data(), line.data(), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    int raw = 0;
    if (spawned != 0 || ::waitpid(pid, &raw, 0) != pid) return -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace test_support

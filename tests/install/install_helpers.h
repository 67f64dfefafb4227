// What the installation tests share: temporary directories, shell commands with their output
// and status, and the installed tree of the build (cmake --install into a temporary prefix).
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace install_test {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "kit-install-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
        m_path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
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

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

struct Result {
    int status = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs a shell command in directory `dir`, with its standard output and error apart.
inline Result Shell(const std::string& command, const fs::path& dir = fs::temp_directory_path()) {
    TempDir errors;
    const fs::path err = errors.Path() / "stderr";
    const std::string line =
        "cd " + Quote(dir.string()) + " && { " + command + " ; } 2>" + Quote(err.string());
    Result result;
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) result.out.append(buffer, n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = ReadText(err);
    return result;
}

// A command's start that sets the umask given ("022"), or nothing for "".
inline std::string SetUmask(const std::string& umask) {
    return umask.empty() ? "" : "umask " + umask + " && ";
}

// Whether a command of that name is on the PATH.
inline bool HaveCommand(const std::string& name) {
    return Shell("command -v " + Quote(name) + " >/dev/null").status == 0;
}

// The build installed into a temporary prefix, as a user would: cmake --install --prefix, under
// the umask given ("022") or the test's own ("").
class InstalledTree {
public:
    explicit InstalledTree(const std::string& umask = "") {
        const Result install =
            Shell(SetUmask(umask) + Quote(KIT_CMAKE_COMMAND) + " --install " +
                  Quote(KIT_BUILD_DIR) + " --prefix " + Quote(Prefix().string()));
        EXPECT_EQ(install.status, 0) << install.out << install.err;
    }
    // A blank in it, as in a user's folder, for everything that must quote the prefix.
    fs::path Prefix() const { return m_dir.Path() / "the prefix"; }
    fs::path Bin(const std::string& program) const { return Prefix() / "bin" / program; }
    fs::path Data() const { return Prefix() / "share" / KIT_PACKAGE; }
    fs::path Modules() const { return Prefix() / KIT_INSTALL_MODULE_DIR; }

private:
    TempDir m_dir;
};

// The hosts' modules that this build makes (the video writer with FFmpeg, the window with SDL2).
inline std::set<std::string> Modules() {
    std::set<std::string> modules;
    if (KIT_HAVE_VIDEO) modules.insert(KIT_VIDEO_MODULE_FILE);
    if (KIT_HAVE_WINDOW) modules.insert(KIT_WINDOW_MODULE_FILE);
    return modules;
}

inline const std::vector<std::string>& Programs() {
    static const std::vector<std::string> programs = Words(KIT_PROGRAMS);
    return programs;
}

}  // namespace install_test

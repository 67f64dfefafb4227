// What the installation tests share: the shell commands and scratch folders of tests/support,
// and the installed tree of the build (cmake --install into a temporary prefix).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace install_test {

namespace fs = std::filesystem;

using test_support::HaveCommand;
using test_support::Process;
using test_support::Quote;
using test_support::ReadText;
using test_support::ScratchDir;
using test_support::Shell;

inline void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// A command's start that sets the umask given ("022"), or nothing for "".
inline std::string SetUmask(const std::string& umask) {
    return umask.empty() ? "" : "umask " + umask + " && ";
}

// The build installed into a temporary prefix, as a user would: cmake --install --prefix, under
// the umask given ("022") or the test's own ("").
class InstalledTree {
public:
    explicit InstalledTree(const std::string& umask = "") {
        const Process install =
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
    ScratchDir m_dir;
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

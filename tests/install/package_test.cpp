// The .deb that CPack makes of the build: it depends on the shared libraries the executables
// and the hosts' modules link (found by dpkg-shlibdeps), lintian finds nothing wrong with it,
// and, run as root where dpkg is (as CI runs), it installs into the machine, TAPESTRY runs from
// /usr/bin with its data from /usr/share/zephyria and records a video with its module from
// /usr/lib, and removing it leaves nothing behind.
#include <fcntl.h>
#include <sys/file.h>

#include "tests/install/install_helpers.h"

namespace {

using namespace install_test;

// The .deb, made into a temporary directory of its own, under the umask given ("022") or the
// test's own ("").
class Deb {
public:
    explicit Deb(const std::string& umask = "") {
        const Process made = Shell(SetUmask(umask) + Quote(KIT_CPACK_COMMAND) + " --config " +
                                   Quote(std::string(KIT_BUILD_DIR) + "/CPackConfig.cmake") +
                                   " -B " + Quote(m_dir.Path().string()));
        EXPECT_EQ(made.status, 0) << made.out << made.err;
        for (const auto& entry : fs::directory_iterator(m_dir.Path())) {
            if (entry.path().extension() == ".deb") m_path = entry.path();
        }
        EXPECT_FALSE(m_path.empty()) << made.out;
    }
    const fs::path& Path() const { return m_path; }
    std::string Field(const std::string& name) const {
        return Shell("dpkg-deb --field " + Quote(m_path.string()) + " " + name).out;
    }

private:
    ScratchDir m_dir;
    fs::path m_path;
};

// Why the .deb cannot be made here, or "".
std::string CannotMakeDeb() {
    for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps"}) {
        if (!HaveCommand(tool)) {
            return std::string("no ") + tool + " to make the .deb (scripts/setup.sh installs it)";
        }
    }
    return {};
}

TEST(Package, DependsOnTheLinkedLibrariesAndLintianFindsNoErrorOrWarning) {
    if (const std::string why = CannotMakeDeb(); !why.empty()) GTEST_SKIP() << why;
    if (!HaveCommand("lintian")) GTEST_SKIP() << "no lintian (scripts/setup.sh installs it)";
    const Deb deb;
    ASSERT_FALSE(deb.Path().empty());
    EXPECT_EQ(Words(deb.Field("Package")), std::vector<std::string>{KIT_PACKAGE});
    // dpkg-shlibdeps names the package of each library the executables and the hosts' modules
    // link.
    const std::string depends = deb.Field("Depends");
    std::vector<std::string> libraries{"libc6", "libstdc++6", "libpng16-16"};
    if (KIT_HAVE_WINDOW) libraries.push_back("libsdl2-2.0-0");
    if (KIT_HAVE_VIDEO) libraries.push_back("libavcodec");
    for (const std::string& library : libraries) {
        EXPECT_NE(depends.find(library), std::string::npos) << depends;
    }
    const Process lint = Shell("lintian --fail-on error,warning " + Quote(deb.Path().string()));
    EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
    EXPECT_EQ(lint.out.find("E: "), std::string::npos) << lint.out;
    EXPECT_EQ(lint.out.find("W: "), std::string::npos) << lint.out;
}

// What the .deb unpacks to has a package's modes whoever made it, whatever their umask: every
// directory 0755, the executables (usr/bin/, usr/libexec/) 0755, every other file 0644.
TEST(Package, HoldsDirectories0755AndFiles0644Or0755WhateverTheUmask) {
    if (const std::string why = CannotMakeDeb(); !why.empty()) GTEST_SKIP() << why;
    for (const char* umask : {"000", "077"}) {
        SCOPED_TRACE(std::string("umask ") + umask);
        const Deb deb(umask);
        ASSERT_FALSE(deb.Path().empty());
        // dpkg-deb --contents: "drwxr-xr-x root/root 0 2026-12-24 12:00 ./usr/bin/", one a line.
        const Process listed = Shell("dpkg-deb --contents " + Quote(deb.Path().string()));
        ASSERT_EQ(listed.status, 0) << listed.err;
        std::istringstream lines(listed.out);
        int files = 0;
        for (std::string line; std::getline(lines, line);) {
            const std::vector<std::string> words = Words(line);
            ASSERT_GE(words.size(), 6u) << line;
            const std::string& mode = words[0];
            const std::string& path = words.back();
            if (mode[0] == 'd') {
                EXPECT_EQ(mode, "drwxr-xr-x") << path;
            } else {
                ++files;
                const bool executable =
                    path.rfind("./usr/bin/", 0) == 0 || path.rfind("./usr/libexec/", 0) == 0;
                EXPECT_EQ(mode, executable ? "-rwxr-xr-x" : "-rw-r--r--") << path;
            }
        }
        EXPECT_GT(files, static_cast<int>(Programs().size()));
    }
}

// Holds an exclusive lock on a file while it lives: one package test at a time installs into
// the machine, whichever build runs it.
class MachineLock {
public:
    MachineLock() {
        m_fd = ::open((fs::temp_directory_path() / "kit-package-test.lock").c_str(),
                      O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
    }
    ~MachineLock() {
        if (m_fd >= 0) ::close(m_fd);
    }
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

private:
    int m_fd = -1;
};

bool PackageInstalled() {
    return Shell("dpkg-query -W -f='${Status}' " KIT_PACKAGE " 2>/dev/null").out ==
           "install ok installed";
}

// Why the .deb may not be installed into this machine, or "".
std::string MayNotInstall() {
    if (::geteuid() != 0) return "installing the .deb into the machine needs root (CI runs so)";
    if (!HaveCommand("dpkg")) return "no dpkg on this machine";
    if (const std::string why = CannotMakeDeb(); !why.empty()) return why;
    if (PackageInstalled()) {
        return KIT_PACKAGE
            " is installed on this machine; the test leaves it alone "
            "(dpkg --purge " KIT_PACKAGE " lets it run)";
    }
    // Files of the same names that no package owns would be overwritten, then removed.
    std::vector<std::string> taken;
    for (const std::string& program : Programs()) taken.push_back("/usr/bin/" + program);
    taken.push_back("/usr/share/" KIT_PACKAGE);
    taken.push_back("/usr/" KIT_INSTALL_MODULE_DIR);
    for (const std::string& path : taken) {
        if (fs::exists(path)) return path + " exists already; the test leaves it alone";
    }
    return {};
}

TEST(Package, InstallsIntoTheMachineRunsTapestryFromUsrBinAndIsRemovedAgain) {
    const MachineLock lock;
    if (const std::string why = MayNotInstall(); !why.empty()) GTEST_SKIP() << why;
    const Deb deb;
    ASSERT_FALSE(deb.Path().empty());

    struct Removal {
        ~Removal() { Shell("dpkg --purge " KIT_PACKAGE " >/dev/null"); }
    } removal;
    const Process install =
        Shell("DEBIAN_FRONTEND=noninteractive dpkg --install " + Quote(deb.Path().string()));
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    ASSERT_TRUE(PackageInstalled());
    const std::string listed = Shell("dpkg --listfiles " KIT_PACKAGE).out;
    std::vector<std::string> files{"/usr/bin/tapestry", "/usr/share/" KIT_PACKAGE "/TAPESTRY.F14",
                                   "/usr/share/applications/" KIT_PACKAGE "-tapestry.desktop",
                                   "/usr/share/man/man6/tapestry.6.gz"};
    for (const std::string& module : Modules()) {
        files.push_back("/usr/" KIT_INSTALL_MODULE_DIR "/" + module);
    }
    for (const std::string& file : files) {
        EXPECT_NE(listed.find(file + "\n"), std::string::npos) << file;
    }

    // As a user would start it from the shell, in a directory of their own.
    const ScratchDir home;
    const Process run = Shell("/usr/bin/tapestry --headless --seconds 2", home.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Appuyer sur une touche"), std::string::npos) << run.out;
    const Process scroll =
        Shell("/usr/bin/tapestry --headless --seconds 2 --keys 1:Space", home.Path());
    EXPECT_EQ(scroll.status, 0) << scroll.err;
    EXPECT_EQ(scroll.out.find("absente"), std::string::npos) << "the font from /usr/share";
    if (KIT_HAVE_VIDEO) {
        const Process video =
            Shell("/usr/bin/tapestry --headless --seconds 1 --video v.mp4", home.Path());
        EXPECT_EQ(video.status, 0) << video.err;
        EXPECT_TRUE(fs::is_regular_file(home.Path() / "v.mp4")) << "the module from /usr/lib";
    }
    if (HaveCommand("man")) {
        EXPECT_EQ(Shell("man -w tapestry").out, "/usr/share/man/man6/tapestry.6.gz\n");
    }

    const Process purge = Shell("dpkg --purge " KIT_PACKAGE);
    EXPECT_EQ(purge.status, 0) << purge.out << purge.err;
    EXPECT_FALSE(PackageInstalled());
    EXPECT_FALSE(fs::exists("/usr/bin/tapestry"));
    EXPECT_FALSE(fs::exists("/usr/share/" KIT_PACKAGE));
    EXPECT_FALSE(fs::exists("/usr/" KIT_INSTALL_MODULE_DIR));
}

}  // namespace

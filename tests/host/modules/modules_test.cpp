// The hosts' modules: a headless run loads neither FFmpeg's libraries nor SDL (the dynamic
// loader's own account of every object it maps, LD_DEBUG=files), a video loads the video module
// and FFmpeg only, every program's executable gives the window module all it needs; and a
// module that is missing, broken, of another build or of another table is refused with a message
// that says which and why, before the program runs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

using test_support::ReadText;

using test_support::Process;

// A scratch folder's path as the executable's own path names it (/proc/self/exe: every link
// resolved).
fs::path Resolved(const test_support::ScratchDir& scratch) { return fs::canonical(scratch.Path()); }

// The objects the dynamic loader mapped for a command, by file name (LD_DEBUG=files: the
// libraries the executable needs, and every one opened as the run goes).
std::set<std::string> LoadedObjects(const std::string& arguments, const fs::path& dir) {
    const fs::path log = dir / "loader";
    const Process r = test_support::Shell(
        "LD_DEBUG=files LD_DEBUG_OUTPUT='" + log.string() + "' " + arguments, dir);
    EXPECT_EQ(r.status, 0) << arguments << "\n" << r.err;
    std::set<std::string> objects;
    const std::regex mapped(R"(file=(\S+) \[\d+\];  (needed|dynamically loaded) by)");
    for (const auto& entry : fs::directory_iterator(dir)) {
        // One log per process: LD_DEBUG_OUTPUT names it after the process's number.
        if (entry.path().filename().string().rfind("loader.", 0) != 0) continue;
        std::istringstream lines(ReadText(entry.path()));
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (std::regex_search(line, m, mapped)) {
                objects.insert(fs::path(m[1].str()).filename().string());
            }
        }
        fs::remove(entry.path());
    }
    EXPECT_FALSE(objects.empty()) << "the loader's log of " << arguments;
    return objects;
}

// The loaded objects whose names begin with one of the prefixes.
std::set<std::string> Among(const std::set<std::string>& objects,
                            std::initializer_list<const char*> prefixes) {
    std::set<std::string> found;
    for (const std::string& object : objects) {
        for (const char* prefix : prefixes) {
            if (object.rfind(prefix, 0) == 0) found.insert(object);
        }
    }
    return found;
}

const auto kFfmpeg = {"libavcodec",    "libavformat", "libavutil",          "libswscale",
                      "libswresample", "libx264",     KIT_VIDEO_MODULE_FILE};
const auto kSdl = {"libSDL2", "libSoundTouch", KIT_WINDOW_MODULE_FILE};

const char* const kPrograms[] = {"tapestry", "skimmer", "figures", "opaline", "colossus"};

std::string InBin(const char* program) { return "'" KIT_BIN_DIR "/" + std::string(program) + "'"; }

TEST(HostModules, AHeadlessRunLoadsNeitherFfmpegNorSdl) {
    const test_support::ScratchDir scratch;
    const fs::path dir = Resolved(scratch);
    for (const char* program : kPrograms) {
        SCOPED_TRACE(program);
        const std::set<std::string> objects =
            LoadedObjects(InBin(program) + " --headless --seconds 1", dir);
        EXPECT_EQ(Among(objects, kFfmpeg), std::set<std::string>{});
        EXPECT_EQ(Among(objects, kSdl), std::set<std::string>{});
        EXPECT_EQ(Among(objects, {"libpng", "libsndfile"}).size(), 2u)
            << "the outputs' own libraries stay linked";
    }
}

TEST(HostModules, AVideoLoadsTheVideoModuleAndFfmpegButNoSdl) {
    if (!KIT_HAVE_VIDEO) GTEST_SKIP() << "a build without FFmpeg's libraries has no video module";
    const test_support::ScratchDir scratch;
    const fs::path dir = Resolved(scratch);
    const std::set<std::string> objects =
        LoadedObjects(InBin("tapestry") + " --headless --seconds 1 --video v.mp4", dir);
    EXPECT_TRUE(objects.count(KIT_VIDEO_MODULE_FILE));
    EXPECT_EQ(Among(objects, {"libavcodec", "libavformat", "libx264"}).size(), 3u);
    EXPECT_EQ(Among(objects, kSdl), std::set<std::string>{});
    EXPECT_GT(fs::file_size(dir / "v.mp4"), 1000u);
}

// Every executable exports what the window module takes from it: the module opens (all its
// symbols bound at once) and the window host itself says there is no display.
TEST(HostModules, EveryProgramOpensTheWindowModule) {
    if (!KIT_HAVE_WINDOW) GTEST_SKIP() << "a build without SDL2 has no window module";
    const test_support::ScratchDir scratch;
    const fs::path dir = Resolved(scratch);
    for (const char* program : kPrograms) {
        SCOPED_TRACE(program);
        const Process r =
            test_support::Shell("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " +
                                    InBin(program) + " -- README.TXT",
                                dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(std::string(program) + ": no display is available ("),
                  std::string::npos)
            << r.err;
    }
}

// A copy of the host's probe with a module directory of its own beside it, as an installed tree
// has them (bin/ and the module directory under one prefix).
class ProbeTree {
public:
    ProbeTree() : m_dir(Resolved(m_scratch)) {
        fs::create_directories(Bin());
        fs::create_directories(ModuleDir());
        fs::copy_file(PROBE_PATH, Bin() / "hostprobe");
    }
    fs::path Bin() const { return m_dir / "bin"; }
    fs::path ModuleDir() const { return (Bin() / KIT_MODULE_DIR_FROM_BIN).lexically_normal(); }
    // Puts `from` (a file, or "" for none) in the module directory as `module`.
    void Place(const std::string& module, const fs::path& from) const {
        std::error_code ec;
        fs::remove(ModuleDir() / module, ec);
        if (!from.empty()) fs::copy_file(from, ModuleDir() / module);
    }
    Process Probe(const std::string& arguments) const {
        return test_support::Shell("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER '" +
                                       (Bin() / "hostprobe").string() + "' " + arguments,
                                   m_dir);
    }
    const fs::path& Path() const { return m_dir; }

private:
    test_support::ScratchDir m_scratch;
    fs::path m_dir;
};

// A module in the place of the one the run opens, and what the message says of it after "its
// module PATH".
struct BadModule {
    const char* what;
    const char* file;  // under the stale modules' directory, "" for none, "text" for a text file
    const char* says;  // a regular expression
};

const BadModule kBadModules[] = {
    {"none", "", " is missing"},
    // The loader's reason, without the path again.
    {"a text file", "text", " cannot be opened \\([^/\n][^\n]*\\)"},
    {"no module", "no_entry/module.so",
     " is not a module of this program \\(it has no zephyria_\\w+_module\\)"},
    {"another build", "stale_key/module.so",
     " is from another build \\(0\\.9\\.0-0123456789abcdef; this program's is [^\n)]+\\): install "
     "the program and its modules together"},
    {"another table", "stale_table/module.so",
     " has another table \\(5[67]000002; this program reads 5[67]000001\\)"},
};

void Place(const ProbeTree& tree, const std::string& module, const BadModule& bad) {
    const std::string file = bad.file;
    if (file == "text") {
        std::ofstream(tree.Path() / "text.so") << "not a shared object\n";
        tree.Place(module, tree.Path() / "text.so");
    } else {
        tree.Place(module, file.empty() ? fs::path() : fs::path(STALE_MODULES_DIR) / file);
    }
}

std::string Escaped(const std::string& text) {
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// Each bad module in the place of `module`: the probe run with `arguments` ends with `status` and
// one line, `before` "its module PATH" and what the case says, then `after`, having run nothing
// and written nothing.
void ExpectEachRefused(const ProbeTree& tree, const char* module, const std::string& arguments,
                       int status, const std::string& before, const std::string& after) {
    const std::string path = Escaped((tree.ModuleDir() / module).string());
    for (const BadModule& bad : kBadModules) {
        SCOPED_TRACE(bad.what);
        Place(tree, module, bad);
        const Process r = tree.Probe(arguments);
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(r.out, "") << "nothing ran";
        EXPECT_TRUE(std::regex_match(
            r.err, std::regex(before + "its module " + path + bad.says + after + "\n")))
            << r.err;
        EXPECT_FALSE(fs::exists(tree.Path() / "v.mp4"));
    }
}

TEST(HostModules, AVideoWithoutItsModuleIsRefusedSayingWhy) {
    if (!KIT_HAVE_VIDEO) GTEST_SKIP() << "a build without FFmpeg's libraries has no video module";
    const ProbeTree tree;
    ExpectEachRefused(tree, KIT_VIDEO_MODULE_FILE, "--headless --seconds 1 --video v.mp4", 2,
                      "hostprobe: --video: video capture is not available \\(", "\\)");
    // The module of this build records.
    tree.Place(KIT_VIDEO_MODULE_FILE, fs::path(KIT_MODULE_OUTPUT_DIR) / KIT_VIDEO_MODULE_FILE);
    const Process r = tree.Probe("--headless --seconds 1 --video v.mp4");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_GT(fs::file_size(tree.Path() / "v.mp4"), 1000u);
}

TEST(HostModules, AWindowWithoutItsModuleIsRefusedSayingWhyAndNamingHeadless) {
    if (!KIT_HAVE_WINDOW) GTEST_SKIP() << "a build without SDL2 has no window module";
    const ProbeTree tree;
    ExpectEachRefused(tree, KIT_WINDOW_MODULE_FILE, "--seconds 1", 1,
                      "hostprobe: no window is available \\(", "\\); run with --headless");
    // The module of this build opens: the window host itself finds no display.
    tree.Place(KIT_WINDOW_MODULE_FILE, fs::path(KIT_MODULE_OUTPUT_DIR) / KIT_WINDOW_MODULE_FILE);
    const Process r = tree.Probe("--seconds 1");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("hostprobe: no display is available ("), std::string::npos) << r.err;
}

}  // namespace

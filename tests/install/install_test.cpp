// The installation: the build installed with cmake --install into a temporary prefix holds each
// program, its data, desktop entry, icons and man page, the hosts' modules and the fonts'
// licences, with a package's modes whatever the umask and no path of the build machine in any
// file; the installed programs run from another directory and find their data in
// share/zephyria/ and their modules in lib/<architecture>/zephyria/, also after the tree is
// moved; the desktop entries and man pages pass the desktop's and man's own checks; and
// SKIMMER's entry gives it the file manager's file or one from a file chooser.
#include <png.h>

#include <array>
#include <cstdio>
#include <map>
#include <set>

#include "host/common/image_io.h"
#include "tests/install/install_helpers.h"

namespace {

using namespace install_test;

// The names of everything directly inside dir, files and folders alike, as a set, so a comparison
// ignores the order the directory gives them in and shows a surplus entry as well as a lacking
// one. A dir that cannot be opened gives an empty set instead of an exception, and the comparison
// then fails with a readable difference.
std::set<std::string> Entries(const fs::path& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The man page installed for a program, in whichever section (share/man/man<N>/<name>.<N>.gz).
fs::path ManPage(const InstalledTree& tree, const std::string& program) {
    std::error_code ec;
    for (const auto& dir : fs::directory_iterator(tree.Prefix() / "share" / "man", ec)) {
        // Cuts the leading "man" off the folder's name: "man6" gives "6", and the page looked for
        // is then NAME.6.gz in that same folder. The names must have at least three characters, or
        // substr throws.
        const std::string section = dir.path().filename().string().substr(3);
        const fs::path page = dir.path() / (program + "." + section + ".gz");
        if (fs::exists(page)) return page;
    }
    // No section holds the page. The callers test for this empty path before they use it.
    return {};
}

// What `program --help` lists: the name of each item, options and then the window's keys. An
// item is "  NAME  DESCRIPTION", the description in column 24 or, after a longer name, after
// its first two blanks.
std::vector<std::string> HelpItems(const fs::path& program) {
    const Process help = Shell(Quote(program.string()) + " --help");
    EXPECT_EQ(help.status, 0);
    std::vector<std::string> items;
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() < 3 || line.rfind("  ", 0) != 0 || line[2] == ' ') continue;
        const bool column = line.size() > 24 && line.compare(22, 2, "  ") == 0 && line[24] != ' ';
        std::string name = column ? line.substr(2, 22) : line.substr(2, line.find("  ", 2) - 2);
        name.erase(name.find_last_not_of(' ') + 1);
        items.push_back(name);
    }
    return items;
}

// The data files of a program, from KIT_PROGRAM_DATA: "name:FILE,FILE name: ...".
std::vector<std::string> DataOf(const std::string& program) {
    for (const std::string& word : Words(KIT_PROGRAM_DATA)) {
        // The colon belongs to the comparison, so a program whose name begins another's does not
        // pick up the other's files.
        if (word.rfind(program + ":", 0) != 0) continue;
        std::vector<std::string> files;
        // For a word that ends at its colon this stream is empty and the loop adds nothing: a
        // program listed without files gives the same empty result as one not listed.
        std::istringstream list(word.substr(program.size() + 1));
        for (std::string file; std::getline(list, file, ',');) files.push_back(file);
        return files;
    }
    return {};
}

// The value of the first line that starts with KEY=, whatever group of the file it stands in. The
// "=" keeps Name from matching a translated Name[fr], and the match at the line's start keeps Exec
// from matching TryExec. A missing key gives an empty string.
std::string DesktopKey(const std::string& entry, const std::string& key) {
    std::istringstream lines(entry);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return {};
}

// The arguments of an Exec key as a launcher reads them: the file's escapes (\\ for a
// backslash), then words, where double quotes hold blanks and a backslash in them escapes
// \ " ` $; %% is a percent sign.
std::vector<std::string> ExecArguments(const std::string& value) {
    // The file's own escapes have to go first, as the quoting rules apply to what is left. Four
    // backslashes inside quotes become two here, and the second pass turns those into one; a
    // single backslash before another character passes through here unchanged.
    std::string text;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '\\') ++i;
        text += value[i];
    }
    std::vector<std::string> arguments;
    std::string word;
    // in_word is kept apart from the word's text so that "" counts as an empty argument, while a
    // run of blanks between words adds none.
    bool quoted = false, in_word = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted && c == '\\' && i + 1 < text.size()) {
            word += text[++i];
        } else if (c == '"') {
            quoted = !quoted;
            in_word = true;
        } else if (c == ' ' && !quoted) {
            if (in_word) arguments.push_back(word);
            word.clear();
            // Other field codes are left as they stand: %f falls through to the last branch and
            // comes out as the argument "%f", which the desktop entry test looks for.
            in_word = false;
        } else if (c == '%' && i + 1 < text.size() && text[i + 1] == '%') {
            word += text[++i];
            in_word = true;
        } else {
            word += c;
            in_word = true;
        }
    }
    // The last word has no blank after it to end it.
    if (in_word) arguments.push_back(word);
    return arguments;
}

TEST(InstalledTree, HoldsEachProgramWithItsDataEntryIconsPageAndTheLicences) {
    const InstalledTree tree;
    const std::set<std::string> programs(Programs().begin(), Programs().end());
    EXPECT_EQ(Entries(tree.Prefix() / "bin"), programs) << "the executables alone in bin/";
    for (const std::string& program : Programs()) {
        EXPECT_EQ(fs::status(tree.Bin(program)).permissions() & fs::perms::others_exec,
                  fs::perms::others_exec)
            << program;
    }
    const std::vector<std::string> data = Words(KIT_DATA_FILES);
    EXPECT_EQ(Entries(tree.Data()), std::set<std::string>(data.begin(), data.end()));
    EXPECT_EQ(Entries(tree.Modules()), Modules()) << "the hosts' modules alone in their directory";
    for (const std::string& file : data) {
        EXPECT_EQ(ReadText(tree.Data() / file), ReadText(fs::path(KIT_BIN_DIR) / file)) << file;
    }

    for (const std::string& program : Programs()) {
        SCOPED_TRACE(program);
        const std::string name = std::string(KIT_PACKAGE) + "-" + program;
        EXPECT_TRUE(
            fs::is_regular_file(tree.Prefix() / "share/applications" / (name + ".desktop")));
        EXPECT_FALSE(ManPage(tree, program).empty());
        for (const std::string& size : Words(KIT_ICON_SIZES)) {
            pc::Frame icon;
            std::string error;
            const fs::path png = tree.Prefix() / "share/icons/hicolor" / (size + "x" + size) /
                                 "apps" / (name + ".png");
            ASSERT_TRUE(host::ReadPng(png.string(), icon, error)) << error;
            EXPECT_EQ(icon.width, std::stoi(size));
            EXPECT_EQ(icon.height, std::stoi(size));
        }
    }

    // Every font's licence, word for word, in the copyright file.
    const fs::path doc = tree.Prefix() / "share/doc" / KIT_PACKAGE;
    const std::string copyright = ReadText(doc / "copyright");
    int licences = 0;
    for (const auto& dir : fs::directory_iterator(fs::path(KIT_SOURCE_DIR) / "data")) {
        for (const char* name : {"FONT-LICENCE.txt", "LICENSE"}) {
            if (!fs::exists(dir.path() / name)) continue;
            ++licences;
            EXPECT_NE(copyright.find(ReadText(dir.path() / name)), std::string::npos)
                << dir.path().filename() << "/" << name;
        }
    }
    EXPECT_GE(licences, 4) << "TAPESTRY's, SKIMMER's and Colossus' fonts and the VGA font";
    EXPECT_TRUE(fs::is_regular_file(doc / "changelog.gz"));
}

// A file's permission bits as ls shows them in octal ("0755").
std::string Mode(const fs::path& path) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o",
                  static_cast<unsigned>(fs::symlink_status(path).permissions() & fs::perms::mask));
    return text;
}

// As a package holds them, whoever installs and whatever their umask: every directory 0755,
// the executables (bin/, libexec/) 0755, every other file 0644.
TEST(InstalledTree, DirectoriesAre0755AndFiles0644Or0755WhateverTheUmask) {
    for (const char* umask : {"000", "077", "022"}) {
        SCOPED_TRACE(std::string("umask ") + umask);
        const InstalledTree tree(umask);
        EXPECT_EQ(Mode(tree.Prefix()), "0755");
        int files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(tree.Prefix())) {
            const fs::path relative = fs::relative(entry.path(), tree.Prefix());
            const std::string top = relative.begin()->string();
            if (entry.is_directory()) {
                EXPECT_EQ(Mode(entry.path()), "0755") << relative;
            } else {
                ++files;
                const bool executable = top == "bin" || top == "libexec";
                EXPECT_EQ(Mode(entry.path()), executable ? "0755" : "0644") << relative;
            }
        }
        EXPECT_GT(files, static_cast<int>(Programs().size()));
    }
}

// No installed file holds a path of the machine that built it: not the executables (their
// debug information and __FILE__ name the sources from the repository's root), nor the man
// pages, desktop entries or anything else. The sanitizer build's executables and modules, which
// are not for installing, are left out: the sanitizers keep each source's full name in them for
// their reports.
TEST(InstalledTree, HoldsNoPathOfTheBuildMachine) {
    const InstalledTree tree;
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(tree.Prefix())) {
        if (!entry.is_regular_file()) continue;
#ifdef KIT_SANITIZED_EXECUTABLES
        if (entry.path().parent_path() == tree.Prefix() / "bin") continue;
        if (entry.path().parent_path() == tree.Modules()) continue;
#endif
        ++files;
        const std::string text = entry.path().extension() == ".gz"
                                     ? Shell("gzip -dc " + Quote(entry.path().string())).out
                                     : ReadText(entry.path());
        EXPECT_FALSE(text.empty()) << entry.path();
        for (const char* build_path : {KIT_SOURCE_DIR, KIT_BUILD_DIR}) {
            EXPECT_EQ(text.find(build_path), std::string::npos)
                << fs::relative(entry.path(), tree.Prefix()) << " holds " << build_path;
        }
    }
    EXPECT_GT(files, static_cast<int>(Programs().size()));
}

// An RGBA PNG's pixels (0xRRGGBBAA, top row first), read with libpng's simplified API.
std::vector<uint32_t> ReadRgba(const fs::path& path, int& width, int& height) {
    // On failure the result is empty and width and height stay as the caller set them; the icon
    // test starts them at 0, so its size checks catch an unreadable file.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // Asks libpng to convert whatever the file holds to four bytes a pixel. It must be set before
    // PNG_IMAGE_SIZE, which computes the buffer's size from the format.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return {};
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    std::vector<uint32_t> pixels(bytes.size() / 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // The first byte is widened before the shift because a value of 128 or more, moved up 24
        // bits, does not fit a signed int. The bytes 12 34 56 ff (hexadecimal) become 0x123456ff.
        pixels[i] = static_cast<uint32_t>(bytes[4 * i]) << 24 | bytes[4 * i + 1] << 16 |
                    bytes[4 * i + 2] << 8 | bytes[4 * i + 3];
    }
    return pixels;
}

// Every size of every icon is its source, each source pixel a square of size / 16 pixels in
// the colour its character names ('.' transparent).
TEST(Icons, AreTheirSourcesPixelForPixelScaledUp) {
    for (const std::string& program : Programs()) {
        std::map<char, uint32_t> colours{{'.', 0}};
        std::vector<std::string> rows;
        std::istringstream source(
            ReadText(fs::path(KIT_SOURCE_DIR) / "packaging/icons" / (program + ".txt")));
        for (std::string line; std::getline(source, line);) {
            if (line.empty() || line[0] == '#') continue;
            if (line.rfind("colour ", 0) == 0) {
                // In "colour a 123456" the character is at index 7 and the digits start at index
                // 9. The colour moves up a byte to make room for full opacity, giving 0x123456ff,
                // the layout ReadRgba returns.
                colours[line[7]] =
                    static_cast<uint32_t>(std::stoul(line.substr(9), nullptr, 16)) << 8 | 0xff;
            } else {
                rows.push_back(line);
            }
        }
        // Has to hold before the pixel loop, which indexes rows with 0 to 15.
        ASSERT_EQ(rows.size(), 16u) << program;
        for (const std::string& size : Words(KIT_ICON_SIZES)) {
            SCOPED_TRACE(program + " at " + size);
            int width = 0, height = 0;
            const std::vector<uint32_t> pixels =
                ReadRgba(fs::path(KIT_BUILD_DIR) / "packaging/icons" / (size + "x" + size) /
                             (std::string(KIT_PACKAGE) + "-" + program + ".png"),
                         width, height);
            ASSERT_EQ(width, std::stoi(size));
            ASSERT_EQ(height, std::stoi(size));
            // The side of one source pixel's square. At size 48 it is 3, so pixels 0 to 2 come
            // from column 0 and pixel 47 from column 15.
            const int scale = width / 16;
            int wrong = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const char c =
                        rows[static_cast<size_t>(y / scale)][static_cast<size_t>(x / scale)];
                    // Counted instead of expected one by one, so a bad icon gives one failure and
                    // not thousands. A character without a colour line makes at() throw, which
                    // fails the test too.
                    wrong += pixels[static_cast<size_t>(y * width + x)] != colours.at(c);
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(Icons, TheToolRefusesAFaultySourceSayingWhere) {
    const ScratchDir dir;
    const std::string tool = std::string(KIT_BUILD_DIR) + "/tools/make_icon";
    struct Case {
        const char* source;
        const char* size;
        const char* says;
    };
    const Case cases[] = {
        {"colour a 12345\naa\naa\n", "16", "bad.txt:1: a colour is"},
        {"colour a 123456\nab\naa\n", "16", "bad.txt:2: the character 'b' has no colour"},
        {"colour a 123456\naa\na\n", "16", "bad.txt:3: every row has the length of the first"},
        {"colour a 123456\naa\n", "16", "bad.txt: the picture is not square"},
        {"colour a 123456\naa\naa\n", "15", "the size 15 is not a multiple"},
    };
    for (const Case& c : cases) {
        WriteText(dir.Path() / "bad.txt", c.source);
        const Process made = Shell(Quote(tool) + " bad.txt " + c.size + " out.png", dir.Path());
        EXPECT_EQ(made.status, 1) << c.source;
        EXPECT_NE(made.err.find(c.says), std::string::npos) << made.err;
        EXPECT_FALSE(fs::exists(dir.Path() / "out.png"));
    }
}

// Each program run headless from a directory without data files, and what shows that it found
// its own: a message it prints only then, or none of those it prints when a file is missing.
struct DataCase {
    const char* program;
    const char* arguments;  // {FILE} stands for the listed file's absolute path
    const char* printed;    // printed when the data was found
    const char* missing;    // the data file to take away, "" for none
    const char* complaint;  // what the program says then
};

const DataCase kDataCases[] = {
    {"tapestry", "--keys 1:Space --seconds 3", "Appuyer sur une touche", "TAPESTRY.F14",
     "Police TAPESTRY.F14 absente"},
    {"skimmer", "--keys 0.5:Space,1:Down,2:Esc --seconds 6 -- {FILE}", "I'm a FACADE program!",
     "SKIMMER.F14", "Skimmer.F14: police inexistante!"},
    {"colossus", "--seconds 3", "", "COLIMG.RAW", "COLIMG.RAW file is missing or corrupted!"},
    {"figures", "--seconds 2", "", "", ""},
    {"opaline", "--seconds 3", "ZEPHYRIA presents", "", ""},
};

// googletest finds this by its name and signature and uses it to show the parameter; without it
// the struct would be printed as raw bytes.
void PrintTo(const DataCase& c, std::ostream* os) { *os << c.program; }

class InstalledProgram : public testing::TestWithParam<DataCase> {};

TEST_P(InstalledProgram, RunsFromAnotherDirectoryWithItsDataFromShare) {
    const DataCase& c = GetParam();
    const InstalledTree tree;
    const ScratchDir elsewhere;
    const fs::path listed = elsewhere.Path() / "Notes.txt";
    WriteText(listed, "SKIMMER lists this.\r\nAnd this.\r\n");
    const ScratchDir cwd;  // where it runs: no data files in it
    std::string arguments = c.arguments;
    if (const size_t at = arguments.find("{FILE}"); at != std::string::npos) {
        arguments.replace(at, 6, Quote(listed.string()));
    }
    const auto run = [&] {
        return Shell(Quote(tree.Bin(c.program).string()) + " --headless " + arguments, cwd.Path());
    };

    const Process found = run();
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_NE(found.out.find(c.printed), std::string::npos) << found.out;
    for (const char* complaint : {"absente", "inexistant", "missing", "erreur"}) {
        EXPECT_EQ(found.out.find(complaint), std::string::npos) << found.out;
    }
    if (*c.missing == '\0') return;
    // Without the installed file the program says so: share/zephyria/ was where it looked.
    fs::remove(tree.Data() / c.missing);
    const Process without = run();
    EXPECT_NE(without.out.find(c.complaint), std::string::npos) << without.out;
}

// Names each test after its program instead of a number. googletest needs these names to be unique
// and made of letters, digits and underscores, which binds the program column of kDataCases.
std::string ProgramName(const testing::TestParamInfo<DataCase>& param) {
    return param.param.program;
}

INSTANTIATE_TEST_SUITE_P(EachProgram, InstalledProgram, testing::ValuesIn(kDataCases), ProgramName);

// TAPESTRY's sample comes from share/zephyria/ too: the WAV of a run is silent without it.
TEST(InstalledTree, TapestryPlaysItsInstalledSampleAfterTheTreeIsMoved) {
    const InstalledTree tree;
    const fs::path moved = tree.Prefix().parent_path() / "moved";
    fs::rename(tree.Prefix(), moved);
    const ScratchDir cwd;
    const auto loudest = [&] {
        const fs::path wav = cwd.Path() / "run.wav";
        const Process run = Shell(Quote((moved / "bin/tapestry").string()) +
                                      " --headless --sound sb --keys 1:Space --seconds 3 --wav " +
                                      Quote(wav.string()),
                                  cwd.Path());
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<int16_t> samples;
        int rate = 0;
        std::string error;
        EXPECT_TRUE(host::ReadWav(wav.string(), samples, rate, error)) << error;
        int peak = 0;
        for (const int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
        return peak;
    };
    EXPECT_GT(loudest(), 1000) << "the sample plays from the moved tree";
    fs::remove(moved / "share" / KIT_PACKAGE / "TAPESTRY.DGT");
    EXPECT_EQ(loudest(), 0) << "and from nowhere else";
}

// The hosts' modules come from the installed tree too, wherever it is: a video records and a
// window run opens the window host (which finds no display here); without the installed video
// module, video capture is not available, naming the module it looked for.
TEST(InstalledTree, TheProgramsOpenTheirModulesAfterTheTreeIsMoved) {
    if (Modules().empty()) GTEST_SKIP() << "a build without FFmpeg's libraries and SDL2";
    const InstalledTree tree;
    const fs::path moved = tree.Prefix().parent_path() / "moved";
    fs::rename(tree.Prefix(), moved);
    const ScratchDir cwd;
    const std::string tapestry = Quote((moved / "bin/tapestry").string());
    if (Modules().count(KIT_WINDOW_MODULE_FILE)) {
        const Process window =
            Shell("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + tapestry, cwd.Path());
        EXPECT_EQ(window.status, 1);
        EXPECT_NE(window.err.find("tapestry: no display is available ("), std::string::npos)
            << window.err;
    }
    if (!Modules().count(KIT_VIDEO_MODULE_FILE)) return;
    const std::string record = tapestry + " --headless --seconds 1 --video v.mp4";
    const Process recorded = Shell(record, cwd.Path());
    EXPECT_EQ(recorded.status, 0) << recorded.err;
    EXPECT_GT(fs::file_size(cwd.Path() / "v.mp4"), 1000u);
    const fs::path module = moved / KIT_INSTALL_MODULE_DIR / KIT_VIDEO_MODULE_FILE;
    fs::remove(module);
    fs::remove(cwd.Path() / "v.mp4");
    const Process refused = Shell(record, cwd.Path());
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "tapestry: --video: video capture is not available (its module " +
                               module.string() + " is missing)\n");
    EXPECT_FALSE(fs::exists(cwd.Path() / "v.mp4"));
}

TEST(DesktopEntries, PassDesktopFileValidateAndNameWhatIsInstalled) {
    if (!HaveCommand("desktop-file-validate")) {
        GTEST_SKIP() << "desktop-file-validate is not installed (scripts/setup.sh installs "
                        "desktop-file-utils)";
    }
    const InstalledTree tree;
    for (const std::string& program : Programs()) {
        SCOPED_TRACE(program);
        const std::string name = std::string(KIT_PACKAGE) + "-" + program;
        const fs::path file = tree.Prefix() / "share/applications" / (name + ".desktop");
        const Process check = Shell("desktop-file-validate " + Quote(file.string()));
        EXPECT_EQ(check.status, 0);
        EXPECT_EQ(check.out + check.err, "") << "no error, warning or hint";

        const std::string entry = ReadText(file);
        const std::vector<std::string> exec = ExecArguments(DesktopKey(entry, "Exec"));
        ASSERT_FALSE(exec.empty());
        EXPECT_EQ(fs::status(exec[0]).permissions() & fs::perms::others_exec,
                  fs::perms::others_exec)
            << exec[0] << " is an installed executable";
        EXPECT_EQ(exec[0].rfind(tree.Prefix().string() + "/", 0), 0u)
            << exec[0] << " is under the prefix";
        EXPECT_EQ(DesktopKey(entry, "Icon"), name);
    }
    const std::string skimmer = ReadText(tree.Prefix() / "share/applications" /
                                         (std::string(KIT_PACKAGE) + "-skimmer.desktop"));
    EXPECT_EQ(ExecArguments(DesktopKey(skimmer, "Exec")).back(), "%f") << "the file manager's file";
    EXPECT_EQ(DesktopKey(skimmer, "MimeType"), "text/plain;");
}

TEST(ManPages, RenderWithoutWarningsAndListEveryHostOptionAndKeyAndTheFiles) {
    if (!HaveCommand("man")) GTEST_SKIP() << "man is not installed (scripts/setup.sh: man-db)";
    const InstalledTree tree;
    for (const std::string& program : Programs()) {
        SCOPED_TRACE(program);
        const fs::path page = ManPage(tree, program);
        ASSERT_FALSE(page.empty());
        const Process man =
            Shell("MANWIDTH=100 man --warnings -E ascii -l " + Quote(page.string()));
        EXPECT_EQ(man.status, 0);
        EXPECT_EQ(man.err, "") << "groff's warnings";
        for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "HOST OPTIONS", "KEYS",
                                    "EXIT STATUS", "FILES", "ENVIRONMENT", "SEE ALSO"}) {
            EXPECT_NE(man.out.find(std::string("\n") + section + "\n"), std::string::npos)
                << section;
        }
        const std::vector<std::string> items = HelpItems(tree.Bin(program));
        EXPECT_GE(items.size(), 15u) << "the host options and the window's keys";
        for (const std::string& item : items) {
            EXPECT_NE(man.out.find("\n       " + item), std::string::npos) << item;
        }
        // Its data files, and where they are looked up.
        const std::vector<std::string> data = DataOf(program);
        for (const std::string& file : data) {
            EXPECT_NE(man.out.find(file), std::string::npos) << file;
        }
        if (!data.empty()) {
            EXPECT_NE(man.out.find("../share/" KIT_PACKAGE), std::string::npos);
        }
    }
}

// skimmer-open, installed beside a stand-in skimmer that prints what it was given, with a
// PATH of its own: the tools it needs and, per case, a stand-in file chooser.
class SkimmerOpen : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_root.Path() / "bin");
        fs::create_directories(m_root.Path() / "libexec" / KIT_PACKAGE);
        fs::create_directories(m_path.Path());
        fs::copy_file(m_tree.Prefix() / "libexec" / KIT_PACKAGE / "skimmer-open", Script());
        Executable(m_root.Path() / "bin/skimmer", "echo \"skimmer $*\"");
        for (const char* tool : {"dirname", "readlink"}) {
            const Process where = Shell(std::string("command -v ") + tool);
            fs::create_symlink(Words(where.out).at(0), m_path.Path() / tool);
        }
    }
    fs::path Script() const { return m_root.Path() / "libexec" / KIT_PACKAGE / "skimmer-open"; }
    static void Executable(const fs::path& path, const std::string& body) {
        WriteText(path, "#!/bin/sh\n" + body + "\n");
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    }
    void Chooser(const std::string& name, const std::string& body) {
        Executable(m_path.Path() / name, body);
    }
    Process Open(const std::string& arguments) {
        return Shell("PATH=" + Quote(m_path.Path().string()) + " /bin/sh " +
                     Quote(Script().string()) + " " + arguments);
    }

    InstalledTree m_tree;
    ScratchDir m_root;
    ScratchDir m_path;
};

TEST_F(SkimmerOpen, ListsTheFileItIsGiven) {
    const Process given = Open(Quote("/home/user/-notes with spaces.txt"));
    EXPECT_EQ(given.status, 0) << given.err;
    EXPECT_EQ(given.out, "skimmer --from-desktop -- /home/user/-notes with spaces.txt\n");
}

TEST_F(SkimmerOpen, AsksAFileChooserWithoutOne) {
    Chooser("zenity", "echo /chosen/by/zenity.txt");
    EXPECT_EQ(Open("").out, "skimmer --from-desktop -- /chosen/by/zenity.txt\n");
    fs::remove(m_path.Path() / "zenity");
    Chooser("kdialog", "echo /chosen/by/kdialog.txt");
    EXPECT_EQ(Open("").out, "skimmer --from-desktop -- /chosen/by/kdialog.txt\n");
}

TEST_F(SkimmerOpen, EndsQuietlyWhenTheChooserIsCancelledAndSaysWhenThereIsNone) {
    Chooser("zenity", "exit 1");
    const Process cancelled = Open("");
    EXPECT_EQ(cancelled.status, 0);
    EXPECT_EQ(cancelled.out + cancelled.err, "");
    fs::remove(m_path.Path() / "zenity");
    const Process none = Open("");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("no file chooser"), std::string::npos) << none.err;
}

}  // namespace

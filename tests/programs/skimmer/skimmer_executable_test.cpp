// The built executable, run from a shell as a user would: `skimmer FILE` with the host's
// options in front, its messages on standard output, and the listing in a screenshot.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/common/image_io.h"
#include "tests/programs/executable_run.h"
#include "tests/programs/skimmer/skimmer_harness.h"

namespace {

using namespace skimmer_test;

test_support::Process Shell(const Fixtures& files, const std::string& arguments) {
    return program_test::RunExecutable(files.Dir(), "skimmer", arguments);
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SkimmerExecutable, PrintsItsMessagesOnStandardOutput) {
    Fixtures files;
    const test_support::Process usage = Shell(files, "--headless");
    EXPECT_EQ(usage.status, 0);
    EXPECT_EQ(usage.out, "Utilisation: SKIMMER NomFichier\n");
    const test_support::Process missing = Shell(files, "--headless --sound none -- absent.txt");
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(missing.out, "absent.txt: fichier inexistant!\n");
}

// A CR LF file listed headless with keys: the screenshot of frame 200 shows its text some 170
// rows into the scroll, pixel for pixel (white on the panel colour), and Escape ends it with the
// farewell line.
TEST(SkimmerExecutable, ListsACrLfFileGivenOnTheCommandLine) {
    Fixtures files;
    std::string text;
    std::vector<std::string> lines;
    for (int i = 1; i <= 40; ++i) {
        lines.push_back("Ligne " + std::to_string(i) + ": \x82t\x82, \x85 c\x93t\x82 du caf\x82.");
        text += lines.back() + "\r\n";
    }
    files.Write("Liste.Txt", text);
    const test_support::Process run = Shell(files,
                                            "--headless --clock 0 --keys f10:Space,f260:Esc "
                                            "--screenshot f200:shot.png liste.txt");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "I'm a FACADE program!\n");

    pc::Frame frame;
    std::string error;
    ASSERT_TRUE(host::ReadPng((files.Dir() / "shot.png").string(), frame, error)) << error;
    ASSERT_EQ(frame.width, 360);
    ASSERT_EQ(frame.height, 480);
    const std::vector<uint8_t> font = program_test::ReadBinFile("SKIMMER.F14");
    const std::vector<std::string> listing = Padded(lines);
    int best = 360 * 480;
    int best_start = -1;
    for (int start = 100; start < 250; ++start) {
        int differ = 0;
        for (int y = 0; y < 480 && differ < best; ++y) {
            for (int x = 0; x < 340; ++x) {
                const bool text_pixel = TextPixel(font, listing, start + y, x) == kInk;
                differ += text_pixel != ((frame.At(x, y) & 0xffffff) == 0xffffff);
            }
        }
        if (differ < best) {
            best = differ;
            best_start = start;
        }
    }
    EXPECT_EQ(best, 0) << "best at display row " << best_start;
}

// From the desktop (--from-desktop, as its entry runs it), a file with Unix line ends is listed
// from a copy with DOS line ends, with a note, exactly as its CR LF version is listed; the copy
// is gone afterwards. On the command line without the option the file is read as it is: one
// line, as DOS reads it.
TEST(SkimmerExecutable, FromTheDesktopAFileWithUnixLineEndsIsListedFromACrLfCopy) {
    Fixtures files;
    std::string unix_text;
    std::string dos_text;
    for (int i = 1; i <= 40; ++i) {
        unix_text += "Ligne " + std::to_string(i) + " du fichier.\n";
        dos_text += "Ligne " + std::to_string(i) + " du fichier.\r\n";
    }
    files.Write("unix.txt", unix_text);
    files.Write("dos.txt", dos_text);
    // The copy is made under TMPDIR.
    std::filesystem::create_directories(files.Dir() / "tmp");
    ::setenv("TMPDIR", (files.Dir() / "tmp").c_str(), 1);
    const auto list = [&files](const std::string& options, const std::string& shot) {
        const test_support::Process run =
            Shell(files,
                  "--headless --clock 0 --seconds 10 --keys f10:Space,f260:Esc "
                  "--screenshot f200:" +
                      shot + " " + options + " 2>err.txt");
        EXPECT_EQ(run.status, 0) << options;
        EXPECT_EQ(run.out, "I'm a FACADE program!\n") << options;
        pc::Frame frame;
        std::string error;
        EXPECT_TRUE(host::ReadPng((files.Dir() / shot).string(), frame, error)) << error;
        return frame;
    };
    const pc::Frame dos = list("dos.txt", "dos.png");
    const pc::Frame copied = list("--from-desktop unix.txt", "copied.png");
    EXPECT_EQ(ReadFile(files.Dir() / "err.txt"),
              "skimmer: unix.txt has Unix line ends (LF); it is listed from a copy with DOS line "
              "ends (CR LF)\n");
    EXPECT_TRUE(copied.pixels == dos.pixels) << "the copy is listed as the CR LF file is";
    EXPECT_TRUE(std::filesystem::is_empty(files.Dir() / "tmp")) << "the copy is removed";

    const pc::Frame as_is = list("unix.txt", "as_is.png");
    EXPECT_EQ(ReadFile(files.Dir() / "err.txt"), "");
    EXPECT_FALSE(as_is.pixels == dos.pixels) << "read as it is, the file is one line";
    const pc::Frame dos_from_desktop = list("--from-desktop dos.txt", "dos_desktop.png");
    EXPECT_EQ(ReadFile(files.Dir() / "err.txt"), "") << "a CR LF file needs no copy";
    EXPECT_TRUE(dos_from_desktop.pixels == dos.pixels);
    ::unsetenv("TMPDIR");
}

}  // namespace

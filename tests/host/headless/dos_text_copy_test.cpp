// The DOS text copy that --from-desktop gives a program reading a DOS text file (SKIMMER): every
// line feed without a carriage return before it becomes CR LF, everything else stays, as far as
// the lines the program reads; a file without such a line feed needs no copy.
#include "host/common/dos_text_copy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/scratch.h"

namespace {

std::string Converted(const std::vector<std::string>& pieces, size_t max_lines, bool& changed,
                      size_t& lines) {
    std::vector<uint8_t> out;
    bool cr_before = false;
    changed = false;
    lines = 0;
    for (const std::string& piece : pieces) {
        const std::vector<uint8_t> bytes(piece.begin(), piece.end());
        changed = host::AppendDosLineEnds(bytes, cr_before, out, lines, max_lines) || changed;
        if (!bytes.empty()) cr_before = bytes.back() == '\r';
    }
    return std::string(out.begin(), out.end());
}

TEST(DosTextCopy, LineFeedsAloneBecomeCrLfAndNothingElseChanges) {
    const struct {
        std::vector<std::string> pieces;
        size_t max_lines;
        std::string out;
        bool changed;
        size_t lines;
    } cases[] = {
        {{"one\ntwo\n"}, 999, "one\r\ntwo\r\n", true, 2},
        {{"one\r\ntwo\r\n"}, 999, "one\r\ntwo\r\n", false, 2},
        {{"one\rtwo\r"}, 999, "one\rtwo\r", false, 2},
        {{"one\r\ntwo\nthree"}, 999, "one\r\ntwo\r\nthree", true, 2},
        {{"\n\n\x1a\n"}, 999, "\r\n\r\n\x1a\r\n", true, 3},
        // A CR at the end of one piece and its LF at the start of the next stay one line end.
        {{"one\r", "\ntwo\n"}, 999, "one\r\ntwo\r\n", true, 2},
        {{"one\r", "\n"}, 999, "one\r\n", false, 1},
        // No more lines than the program reads.
        {{"1\n2\n3\n4\n"}, 2, "1\r\n2\r\n", true, 2},
        {{"1\r\n2\r\n3\r\n"}, 2, "1\r\n2\r", false, 2},
    };
    for (const auto& c : cases) {
        bool changed = false;
        size_t lines = 0;
        EXPECT_EQ(Converted(c.pieces, c.max_lines, changed, lines), c.out) << c.out;
        EXPECT_EQ(changed, c.changed) << c.out;
        EXPECT_EQ(lines, c.lines) << c.out;
    }
}

TEST(DosTextCopy, IsMadeOnlyForAFileWithUnixLineEndsAndRemovedAfterwards) {
    namespace fs = std::filesystem;
    const test_support::ScratchDir scratch;
    const fs::path& dir = scratch.Path();
    const auto write = [&dir](const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    };
    const std::string dos = write("dos.txt", "one\r\ntwo\r\n");
    std::string unix_text;
    for (int i = 1; i <= 1200; ++i) unix_text += "line " + std::to_string(i) + "\n";
    const std::string unix_file = write("unix.txt", unix_text);
    fs::create_directories(dir / "folder.txt");
    fs::create_directories(dir / "tmp");
    ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);

    std::string error;
    for (const std::string& file : {dos, (dir / "folder.txt").string(), (dir / "none").string()}) {
        host::DosTextCopy copy;
        EXPECT_EQ(copy.Make(file, error), host::DosTextCopy::Result::kNotNeeded) << file;
    }
    std::string copied;
    {
        host::DosTextCopy copy;
        ASSERT_EQ(copy.Make(unix_file, error), host::DosTextCopy::Result::kMade) << error;
        EXPECT_EQ(fs::path(copy.Path()).filename(), "unix.txt");
        EXPECT_EQ(fs::path(copy.Path()).parent_path().parent_path(), dir / "tmp");
        copied = test_support::ReadText(copy.Path());
    }
    std::string expected;
    for (int i = 1; i <= 999; ++i) expected += "line " + std::to_string(i) + "\r\n";
    EXPECT_EQ(copied, expected);
    EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "the copy is removed with its object";
    EXPECT_EQ(test_support::ReadText(unix_file), unix_text) << "the file itself is left as it is";
    ::unsetenv("TMPDIR");
}

}  // namespace

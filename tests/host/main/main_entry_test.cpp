// Each program's executable answers --help and -h with its own description (what it is, its
// keys, its arguments) and then the host's options, and --version with its name, package and
// version; none of them opens a window or starts the machine.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "host/common/options.h"
#include "host/web/page_programs.h"
#include "programs/skimmer/program_info.h"
#include "programs/tapestry/program_info.h"
#include "tests/support/process.h"

namespace {

// Every program of the build.
const auto& kPrograms = host::web::kPagePrograms;

test_support::Process RunProgram(const host::ProgramInfo& program, const std::string& arguments) {
    // Without a display: a window would fail, so the answer cannot come from one.
    return test_support::Shell("env -u DISPLAY -u WAYLAND_DISPLAY '" KIT_BIN_DIR "/" +
                               std::string(program.name) + "' " + arguments + " 2>/dev/null");
}

TEST(ProgramExecutables, AnswerHelpAndVersionWithTheirOwnDescription) {
    for (const host::ProgramInfo* program : kPrograms) {
        SCOPED_TRACE(program->name);
        const test_support::Process help = RunProgram(*program, "--help");
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out, host::HelpText(*program));
        EXPECT_EQ(RunProgram(*program, "-h").out, help.out);
        EXPECT_EQ(RunProgram(*program, "--headless -h").out, help.out);
        const test_support::Process version = RunProgram(*program, "--version");
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out,
                  std::string(program->name) + " (" KIT_PACKAGE_NAME ") " KIT_VERSION "\n");

        // What it is, the keys it reads and its arguments come first, before the host's options.
        EXPECT_EQ(help.out.rfind(std::string(program->name) + " - " + program->summary + "\n", 0),
                  0u);
        EXPECT_FALSE(std::string(program->about).empty());
        ASSERT_FALSE(program->keys.empty());
        const size_t options = help.out.find("\nHost options:\n");
        for (const host::HelpItem& key : program->keys) {
            EXPECT_LT(help.out.find("\n  " + std::string(key.name) + "  "), options) << key.name;
        }
        std::istringstream lines(help.out);
        for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
    }
    // SKIMMER's file: in its usage and its arguments, and the option of its desktop entry.
    const std::string skimmer = RunProgram(programs::skimmer::kProgramInfo, "--help").out;
    EXPECT_NE(skimmer.find("usage: skimmer [host options] [--] FILE\n"), std::string::npos);
    EXPECT_NE(skimmer.find("Arguments:\n  FILE  "), std::string::npos);
    EXPECT_NE(skimmer.find("  --from-desktop  "), std::string::npos);
    EXPECT_EQ(RunProgram(programs::tapestry::kProgramInfo, "--help").out.find("--from-desktop"),
              std::string::npos);
}

}  // namespace

// scripts/run.sh answers a name that is not one of the programs with their list, before it sets
// anything up or builds anything (an unknown name never reaches setup.sh or build/bin).
#include <gtest/gtest.h>

#include <string>

#include "tests/support/process.h"

namespace {

TEST(RunScript, AnUnknownProgramGetsTheListOfTheFive) {
    const struct {
        const char* arguments;
        std::string says;
    } cases[] = {
        {"tapestri",
         "run: no program named 'tapestri'; the programs are: colossus figures opaline skimmer "
         "tapestry\n"},
        {"'../build/bin/tapestry'",
         "run: no program named '../build/bin/tapestry'; the programs are: colossus figures "
         "opaline skimmer tapestry\n"},
        {"'tapestry skimmer'",
         "run: no program named 'tapestry skimmer'; the programs are: colossus figures opaline "
         "skimmer tapestry\n"},
        {"",
         "usage: scripts/run.sh PROGRAM [host options] [--] [program arguments]\n"
         "programs: colossus figures opaline skimmer tapestry\n"},
    };
    for (const auto& c : cases) {
        const test_support::Process r = test_support::Shell(
            "sh '" KIT_SOURCE_DIR "/scripts/run.sh' " + std::string(c.arguments) + " 2>&1");
        EXPECT_EQ(r.status, 2) << c.arguments;
        EXPECT_EQ(r.out, c.says);
    }
}

}  // namespace

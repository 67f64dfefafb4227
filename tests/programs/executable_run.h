// Runs a built program from a shell as a user would: in a scratch folder of its own
// (test_support::ScratchDir), with the host's options and the program's arguments on its command
// line, its standard output kept.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/process.h"

namespace program_test {

// Runs build/bin/<program> with `arguments` (as a shell reads them) in `dir`: its standard
// output with the console's carriage returns taken out.
inline test_support::Process RunExecutable(const std::filesystem::path& dir,
                                           const std::string& program,
                                           const std::string& arguments) {
    const std::string command = "'" KIT_BIN_DIR "/" + program + "' " + arguments;
    test_support::Process result = test_support::Shell(command, dir);
    EXPECT_NE(result.status, -1) << command;
    std::erase(result.out, '\r');
    return result;
}

}  // namespace program_test

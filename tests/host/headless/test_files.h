// Files for the host's tests: a folder of its own for each test, under the build's tests folder,
// and a file's whole contents.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace host_test {

// build/tests/<area>/<suite>.<test>, emptied first.
inline std::filesystem::path TestDirUnder(const std::string& area) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path dir = std::filesystem::path(KIT_BIN_DIR).parent_path() / "tests" /
                                      area /
                                      (std::string(test->test_suite_name()) + "." + test->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace host_test

// A scratch folder for a test's files: one new empty folder under the system's temporary folder
// (outside the source and build trees, as an installed tree must be), named after the test that
// makes it (kit-<suite>.<test>-XXXXXX), removed with the object unless the test has failed, when
// it stays for a look and the log names it; and a file's whole contents.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace test_support {

class ScratchDir {
public:
    ScratchDir() : m_path(MakeFolder()) {}
    ~ScratchDir() {
        if (::testing::Test::HasFailure()) {
            std::printf("test files kept in %s\n", m_path.c_str());
            return;
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    // mkdtemp makes the name unique among the tests that run at once; the test's name in it
    // tells whose files a kept folder holds.
    static std::filesystem::path MakeFolder() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "kit";
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("kit-" + name + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp " << pattern << " failed";
        return pattern;
    }

    std::filesystem::path m_path;
};

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace test_support

// The built executable, run from the command line as a user would: a screenshot once the
// picture is up, a whole run ended by a key, a heap too small for the picture, and an EGA.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/common/image_io.h"
#include "programs/opaline/opaline.h"
#include "tests/programs/executable_run.h"
#include "tests/programs/opaline/opaline_model.h"

namespace {

namespace fs = std::filesystem;
namespace op = programs::opaline;

constexpr const char* kGreeting = "ZEPHYRIA presents the 1st hardware graphics intro: Opaline!!!";

class OpalineExecutable : public ::testing::Test {
protected:
    // Runs opaline with the options in the scratch directory; returns its exit status and
    // leaves its standard output in m_output.
    int Run(const std::string& options) {
        const test_support::Process run = program_test::RunExecutable(
            m_scratch.Path(), "opaline", "--headless --clock 45296 " + options);
        m_output = run.out;
        return run.status;
    }

    test_support::ScratchDir m_scratch;
    const fs::path& m_dir = m_scratch.Path();
    std::string m_output;
};

TEST_F(OpalineExecutable, TheScreenshotShowsThePictureWithItsDisplayDark) {
    EXPECT_EQ(Run("--seconds 3.6 --screenshot 3.5:picture.png"), 0);
    EXPECT_EQ(m_output, std::string(kGreeting) + "\n");
    pc::Frame frame;
    std::string error;
    ASSERT_TRUE(host::ReadPng((m_dir / "picture.png").string(), frame, error)) << error;
    const std::vector<uint8_t> picture = opaline_test::DrawnPicture();
    ASSERT_EQ(picture.size(), op::kPictureBytes);
    const std::vector<uint8_t> pixels(picture.begin(), picture.begin() + op::kPixelBytes);
    // The stored palette with entries 1 to 235 and 255 black.
    const opaline_test::Palette shown =
        opaline_test::PaletteAfterFrame(opaline_test::StoredPalette(picture), 0);
    EXPECT_EQ(opaline_test::Mismatches(frame, opaline_test::ExpectedScreen(pixels, shown, 1)), 0)
        << frame.width << " x " << frame.height;
}

TEST_F(OpalineExecutable, AKeyEndsTheRunWithExitCode0) {
    EXPECT_EQ(Run("--seconds 30 --keys 6:Space"), 0);
    EXPECT_EQ(m_output, std::string(kGreeting) + "\n");
}

TEST_F(OpalineExecutable, ASmallHeapEndsWith203AndAnOutOfMemoryLine) {
    EXPECT_EQ(Run("--seconds 30 --heap 63"), 203);
    EXPECT_EQ(m_output,
              std::string(kGreeting) + "\nRuntime error 203: out of memory (heap overflow)\n");
}

TEST_F(OpalineExecutable, AnEgaGetsTheMessageLineAndTheIntroAllTheSame) {
    EXPECT_EQ(Run("--seconds 30 --display ega --keys 6:Space"), 0);
    EXPECT_EQ(m_output, std::string("Mode VGA non disponible!\n") + kGreeting + "\n");
}

}  // namespace

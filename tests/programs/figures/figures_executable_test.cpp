// The built executable, run from the command line as a user would: a headless run of 3000
// frames with a screenshot of frame 100, during the first hold on figure 1.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/common/image_io.h"
#include "tests/programs/executable_run.h"
#include "tests/programs/figures/figure_pictures.h"

namespace {

namespace fs = std::filesystem;

TEST(FiguresExecutable, HeadlessScreenshotShowsTheBauble) {
    const test_support::ScratchDir dir;
    const test_support::Process run = program_test::RunExecutable(
        dir.Path(), "figures", "--headless --frames 3000 --screenshot f100:a.png");
    EXPECT_EQ(run.status, 0);

    pc::Frame frame;
    std::string error;
    ASSERT_TRUE(host::ReadPng((dir / "a.png").string(), frame, error)) << error;
    const figures_test::Picture picture = figures_test::PictureOf(frame);
    EXPECT_TRUE(picture.mode_y) << frame.width << " x " << frame.height;
    EXPECT_TRUE(picture.all_white);
    EXPECT_TRUE(picture.lit == figures_test::ExpectedPicture(1, 0))
        << picture.lit.size() << " pixels lit";
}

}  // namespace

// The built executable, run from the command line as a user would: a headless run of 3000
// frames with a screenshot of frame 100, during the first hold on figure 1.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/common/image_io.h"
#include "tests/programs/figures/figure_pictures.h"

namespace {

namespace fs = std::filesystem;

TEST(FiguresExecutable, HeadlessScreenshotShowsTheBauble) {
    const fs::path dir = fs::temp_directory_path() / ("figures_cli_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string command = "cd '" + dir.string() +
                                "' && '" KIT_BIN_DIR
                                "/figures' --headless --frames 3000 --screenshot f100:a.png";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), 0) << command;

    pc::Frame frame;
    std::string error;
    ASSERT_TRUE(host::ReadPng((dir / "a.png").string(), frame, error)) << error;
    const figures_test::Picture picture = figures_test::PictureOf(frame);
    EXPECT_TRUE(picture.mode_y) << frame.width << " x " << frame.height;
    EXPECT_TRUE(picture.all_white);
    EXPECT_TRUE(picture.lit == figures_test::ExpectedPicture(1, 0))
        << picture.lit.size() << " pixels lit";
    fs::remove_all(dir);
}

}  // namespace

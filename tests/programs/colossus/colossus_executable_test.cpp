// The built executable, run from the command line as a user would: headless with the Sound
// Blaster, a screenshot in the first phase and the WAV of the whole run.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "host/common/image_io.h"
#include "tests/programs/executable_run.h"

namespace {

namespace fs = std::filesystem;

double Rms(const std::vector<int16_t>& samples, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to && i < samples.size(); ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

TEST(ColossusExecutable, RunsTheWholeMessageWithItsSoundAndSaysFarewell) {
    const test_support::ScratchDir dir;
    const test_support::Process run = program_test::RunExecutable(
        dir.Path(), "colossus",
        "--headless --sound sb --clock 0 --screenshot f400:a.png --wav a.wav");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Thanks for running Colossus from ZEPHYRIA...\n");

    // Frame 400, in the first phase: the strip on scan lines 181 to 212 (rows 60 to 75 below the
    // split at 60, two lines a row), nothing above or below.
    pc::Frame frame;
    std::string error;
    ASSERT_TRUE(host::ReadPng((dir / "a.png").string(), frame, error)) << error;
    ASSERT_EQ(frame.width, 320);
    ASSERT_EQ(frame.height, 400);
    int inside = 0, outside = 0;
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 320; ++x) {
            const bool lit = (frame.At(x, y) & 0xffffff) != 0;
            (y >= 181 && y <= 212 ? inside : outside) += lit;
        }
    }
    EXPECT_GT(inside, 1000);
    EXPECT_EQ(outside, 0);

    // About 202 s of sound: silent until the sample starts (some 85 s in), then the loop.
    std::vector<int16_t> samples;
    int rate_hz = 0;
    ASSERT_TRUE(host::ReadWav((dir / "a.wav").string(), samples, rate_hz, error)) << error;
    EXPECT_EQ(rate_hz, 48000);
    EXPECT_NEAR(static_cast<double>(samples.size()) / 48000.0, 202, 4);
    EXPECT_EQ(Rms(samples, 0, 80 * 48000), 0.0);
    EXPECT_GT(Rms(samples, 100 * 48000, 110 * 48000), 2000.0);
    EXPECT_GT(Rms(samples, samples.size() - 6 * 48000, samples.size() - 2 * 48000), 2000.0);
}

}  // namespace

// The pace of the watching controls in a real window, held to the wall clock: these tests
// measure wall time, so CTest runs them alone (RUN_SERIAL). The pacing rule bounds what they can
// see: the machine never runs ahead of the wall clock at its speed, and a lag of at most
// Pacer::kMaxLagNs (25 ms) is caught up, so over a stretch of a second or more the machine time
// per wall time is the speed to within 30 ms (a lag and a sync period) per stretch, about 2 %;
// the tests allow 5 %.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/sdl/time_stretch.h"
#include "tests/host/sdl/watch_harness.h"

namespace {

using namespace window_test;

// At a quarter of the speed, a second of wall time is a quarter second of machine time: held to
// the wall clock (no sound device), and to the sound device's clock, which plays the machine's
// sound four times as long at its own pitch.
TEST_F(SdlWatch, AtAQuarterOfTheSpeedAWallSecondIsAQuarterMachineSecond) {
    const fs::path dir = Directory();
    const fs::path wall = dir / "wall";
    const fs::path device = dir / "device";
    fs::create_directories(wall);
    fs::create_directories(device);
    Run("run", wall, "SDL_AUDIODRIVER=no_such_driver",
        "--scale 1 --clock 0 --frames 50 --speed 1/4");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(ReadText(wall / "status"), "0\n") << ReadText(wall / "stderr.txt");
    const FrameLog log = ReadFrameLog(wall / "frames.log");
    ASSERT_FALSE(log.presents.empty());
    const int64_t start_ns = log.presents.front().wall_ns + 200'000'000;
    EXPECT_NEAR(MachinePerWall(log.presents, start_ns, log.presents.back().wall_ns), 0.25,
                0.25 * 0.05);

    Run("run", device,
        "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + (device / "disk.raw").string() + "'",
        "--scale 1 --clock 0 --frames 50 --speed 1/4 --wav '" + (device / "mixer.wav").string() +
            "'");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(ReadText(device / "status"), "0\n") << ReadText(device / "stderr.txt");
    const std::vector<int16_t> mixer = WithoutSilence(ReadWavSamples(device / "mixer.wav"));
    const std::vector<int16_t> played = WithoutSilence(ReadRaw16(device / "disk.raw"));
    ASSERT_GT(mixer.size(), 48000u / 2);
    if (!host::TimeStretch::Available()) {
        // Without a stretcher the sound is muted away from speed 1, and the title says so.
        EXPECT_EQ(Title(device, "start"), "SDL PROBE - speed 1/4, no sound");
        EXPECT_TRUE(played.empty());
        return;
    }
    EXPECT_EQ(Title(device, "start"), "SDL PROBE - speed 1/4");
    const double length = static_cast<double>(played.size()) / static_cast<double>(mixer.size());
    EXPECT_NEAR(length, 4.0, 4.0 * 0.05);
    EXPECT_NEAR(Frequency(played), Frequency(mixer), Frequency(mixer) * 0.05);
}

// Alt+- and Alt+= halve and double the speed, shown in the title, and the pace follows; Alt+F
// held runs the machine unpaced, and the speed before comes back when it is let go. None of
// their keys reaches the program, only the Alt.
TEST_F(SdlWatch, SpeedKeysHalveAndDoubleAndFastForwardRunsWhileHeld) {
    const fs::path dir = Directory();
    Run("speedkeys", dir, "SDL_AUDIODRIVER=no_such_driver", "--scale 1 --clock 0");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(ReadText(dir / "status"), "0\n") << ReadText(dir / "stderr.txt");
    EXPECT_EQ(Title(dir, "slow"), SpeedTitle("speed 1/4"));
    EXPECT_EQ(Title(dir, "fast"), SpeedTitle("speed 4"));
    EXPECT_EQ(Title(dir, "forward"), "SDL PROBE - fast forward, speed 4");
    EXPECT_EQ(Title(dir, "after"), SpeedTitle("speed 4"));

    const FrameLog log = ReadFrameLog(dir / "frames.log");
    std::vector<std::string> changes;
    for (const ControlsLine& c : log.controls)
        changes.push_back(c.state + " " + std::to_string(c.speed_log2));
    const std::vector<std::string> expected_changes = {
        "running 0", "running -1", "running -2",     "running -1", "running 0",
        "running 1", "running 2",  "fast-forward 2", "running 2",
    };
    ASSERT_EQ(changes, expected_changes);
    // The pace of each stretch past its first 0.2 s, held to the wall clock. How fast speed 4
    // and fast forward run depends on the host as well (the sanitizer build on a busy machine
    // makes neither): speed 4 never runs ahead, and fast forward runs faster than a quarter.
    const auto pace = [&](size_t change) {
        return MachinePerWall(log.presents, log.controls[change].wall_ns + 200'000'000,
                              log.controls[change + 1].wall_ns);
    };
    EXPECT_NEAR(pace(2), 0.25, 0.25 * 0.05);
    EXPECT_LT(pace(6), 4.0 * 1.05);
    const double forward =
        static_cast<double>(log.controls[8].machine_ns - log.controls[7].machine_ns) /
        static_cast<double>(log.controls[8].wall_ns - log.controls[7].wall_ns);
    EXPECT_GT(forward, 0.25 * 1.2);

    // Only the Alt reached the program (repeating while held, as a PC keyboard repeats it).
    for (const Arrival& a : ScanCodes(ReadText(dir / "stdout.txt")))
        EXPECT_TRUE(a.code == 0x38 || a.code == 0xb8 || a.code == 0x01 || a.code == 0x81)
            << std::hex << a.code;
}

}  // namespace

#include <gtest/gtest.h>

#include <vector>

#include "host/common/picture_geometry.h"
#include "host/sdl/pacer.h"

namespace host {
namespace {

constexpr pc::TimeNs kMs = 1'000'000;

TEST(PictureGeometry, FitsTheLargestCentredFourByThree) {
    struct Case {
        int window_w, window_h;
        PixelRect expected;
    };
    const Case cases[] = {
        {640, 480, {0, 0, 640, 480}},  // the picture exactly
        {1280, 960, {0, 0, 1280, 960}},
        {1920, 1080, {240, 0, 1440, 1080}},  // wide: bars left and right
        {800, 1000, {0, 200, 800, 600}},     // tall: bars above and below
        {641, 480, {0, 0, 640, 480}},        // an odd column spare stays on the right
        {0, 480, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitPicture(c.window_w, c.window_h, 4, 3), c.expected)
            << c.window_w << "x" << c.window_h;
    }
}

TEST(PictureGeometry, DefaultScaleIsTheLargestThatFitsWithItsTitleBar) {
    EXPECT_EQ(DefaultScale(1920, 1080), 2);
    EXPECT_EQ(DefaultScale(1920, 1000), 2);
    EXPECT_EQ(DefaultScale(3840, 2160), 4);
    EXPECT_EQ(DefaultScale(1280, 960), 1);  // 960 leaves no room for the title bar at scale 2
    EXPECT_EQ(DefaultScale(800, 500), 1);
    EXPECT_EQ(DefaultScale(320, 200), 1);  // never below 1
}

TEST(PictureGeometry, PrescaleReachesTheWindowWithTheSmallestWholeFactor) {
    EXPECT_EQ(Prescale(320, 1280), 4);  // exact: no smooth step is left to do
    EXPECT_EQ(Prescale(400, 960), 3);   // 1200 rows shrunk to 960
    EXPECT_EQ(Prescale(720, 1280), 2);
    EXPECT_EQ(Prescale(720, 640), 1);  // a window smaller than the frame: shrink only
    EXPECT_EQ(Prescale(360, 360), 1);
}

TEST(Pacer, SleepsWhatTheMachineIsAheadOfTheWallClock) {
    Pacer pacer;
    EXPECT_EQ(pacer.SleepNs(0, 1000 * kMs), 0);
    EXPECT_EQ(pacer.SleepNs(5 * kMs, 1001 * kMs), 4 * kMs);
    EXPECT_EQ(pacer.SleepNs(10 * kMs, 1010 * kMs), 0);
    // The machine ran slow for a moment: it may catch up, with no sleep, and is in step again.
    EXPECT_EQ(pacer.SleepNs(15 * kMs, 1035 * kMs), 0);
    EXPECT_EQ(pacer.BehindNs(), 20 * kMs);
    EXPECT_EQ(pacer.SleepNs(40 * kMs, 1035 * kMs), 5 * kMs);
    EXPECT_EQ(pacer.BehindNs(), 0);
    EXPECT_EQ(pacer.DroppedNs(), 0);
}

TEST(Pacer, ForgetsAllButTheLastTwentyFiveMillisecondsOfALongPause) {
    Pacer pacer;
    pacer.SleepNs(0, 0);
    // The host stopped the process for two seconds.
    EXPECT_EQ(pacer.SleepNs(5 * kMs, 2005 * kMs), 0);
    EXPECT_EQ(pacer.DroppedNs(), 2000 * kMs - Pacer::kMaxLagNs);
    // 25 ms of catching up, then the pace is wall time again.
    EXPECT_EQ(pacer.SleepNs(30 * kMs, 2005 * kMs), 0);
    EXPECT_EQ(pacer.SleepNs(35 * kMs, 2005 * kMs), 5 * kMs);
}

TEST(Pacer, GoesOnFromWhereAnotherClockLeftTheMachine) {
    Pacer pacer;
    pacer.SleepNs(0, 0);
    // The sound device paced the machine to 500 ms while the wall clock said 503 ms.
    pacer.Resync(500 * kMs, 503 * kMs);
    EXPECT_EQ(pacer.SleepNs(505 * kMs, 504 * kMs), 4 * kMs);
    EXPECT_EQ(pacer.DroppedNs(), 0);
    // No single sleep exceeds the cap.
    pacer.Resync(0, 10'000 * kMs);
    EXPECT_EQ(pacer.SleepNs(10'000 * kMs, 10'000 * kMs), Pacer::kMaxSleepNs);
}

// Syncs every 5 ms of machine time on a machine that takes no time for its work, each sleeping
// what the pacer says with the slack: one sleep every three syncs, and at every sync the machine
// is never ahead of the wall clock and at most a sync period behind it, with nothing forgotten.
TEST(Pacer, SleepsWithSlackOnceEveryThreeSyncsAndNeverRunsAhead) {
    Pacer pacer;
    constexpr pc::TimeNs kSync = 5 * kMs;
    pc::TimeNs wall = 1000 * kMs;
    int sleeps = 0;
    for (int sync = 0; sync < 300; ++sync) {
        const pc::TimeNs machine = sync * kSync;
        const pc::TimeNs sleep = Pacer::WithSlackNs(pacer.SleepNs(machine, wall));
        if (sleep > 0) ++sleeps;
        wall += sleep;
        if (sync == 0) continue;
        const pc::TimeNs behind = wall - 1000 * kMs - machine;
        ASSERT_GE(behind, 0) << "sync " << sync;
        ASSERT_LE(behind, Pacer::kWakeSlackNs) << "sync " << sync;
        ASSERT_LE(pacer.BehindNs(), kSync) << "sync " << sync;
    }
    EXPECT_EQ(sleeps, 100);
    EXPECT_EQ(pacer.DroppedNs(), 0);
    EXPECT_EQ(Pacer::WithSlackNs(0), 0);
    EXPECT_EQ(Pacer::WithSlackNs(-3 * kMs), 0);
}

}  // namespace
}  // namespace host

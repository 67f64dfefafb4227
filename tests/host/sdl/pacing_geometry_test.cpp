#include <gtest/gtest.h>

#include <vector>

#include "host/common/picture_geometry.h"
#include "host/common/sharp_scaler.h"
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

std::vector<uint32_t> Scaled(const std::vector<uint32_t>& frame, int w, int h, int dst_w,
                             int dst_h) {
    SharpScaler scaler;
    scaler.Prepare(w, h, dst_w, dst_h);
    std::vector<uint32_t> out(static_cast<size_t>(dst_w) * dst_h, 0xdeadbe);
    scaler.Scale(frame.data(), out.data(), dst_w);
    return out;
}

TEST(SharpScaler, WholeMultiplesArePlainPixelRepetition) {
    const std::vector<uint32_t> frame = {0x000001, 0x000002, 0x000003,  // 3 x 2
                                         0x000004, 0x000005, 0x000006};
    const std::vector<uint32_t> expected = {
        1, 1, 2, 2, 3, 3,  // each pixel twice across, each row three times down
        1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 4, 4, 5, 5, 6, 6, 4, 4, 5, 5, 6, 6,
    };
    EXPECT_EQ(Scaled(frame, 3, 2, 6, 6), expected);
}

TEST(SharpScaler, AnEdgeBlendsAcrossAtMostOneOutputPixel) {
    // Two pixels shown 2.5 times as wide: the edge falls in the middle of output pixel 2, which
    // takes half of each; every other output pixel is one of the two colours.
    EXPECT_EQ(Scaled({0x000000, 0xffffff}, 2, 1, 5, 1),
              (std::vector<uint32_t>{0x000000, 0x000000, 0x7f7f7f, 0xffffff, 0xffffff}));
    // Shrinking 720 columns of alternating black and white into 640 blends the three channels
    // alike: every output pixel is a grey.
    std::vector<uint32_t> stripes(720);
    for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = i % 2 ? 0xffffff : 0;
    for (uint32_t p : Scaled(stripes, 720, 1, 640, 1)) {
        EXPECT_EQ(p & 0xff, (p >> 8) & 0xff);
        EXPECT_EQ(p & 0xff, (p >> 16) & 0xff);
    }
}

TEST(SharpScaler, EveryFramePixelShowsExactlyAtTheCentreOfItsFootprint) {
    // 320 x 400 (mode 13h) into 1280 x 960 and 360 x 480 (mode Y) into 1440 x 1080: no pixel
    // is lost or shifted, whatever the blend at its edges.
    struct Case {
        int w, h, dst_w, dst_h;
    };
    for (const Case c :
         {Case{320, 400, 1280, 960}, Case{360, 480, 1440, 1080}, Case{720, 400, 1706, 1280}}) {
        std::vector<uint32_t> frame(static_cast<size_t>(c.w) * c.h);
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<uint32_t>(i * 2654435761u) & 0xffffff;
        const std::vector<uint32_t> out = Scaled(frame, c.w, c.h, c.dst_w, c.dst_h);
        int wrong = 0;
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                const int64_t ox = (2 * x + 1) * int64_t{c.dst_w} / (2 * c.w);
                const int64_t oy = (2 * y + 1) * int64_t{c.dst_h} / (2 * c.h);
                wrong += out[static_cast<size_t>(oy * c.dst_w + ox)] !=
                         frame[static_cast<size_t>(y) * c.w + x];
            }
        }
        EXPECT_EQ(wrong, 0) << c.w << "x" << c.h << " in " << c.dst_w << "x" << c.dst_h;
    }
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

}  // namespace
}  // namespace host

// A build without FFmpeg's libraries: --video is refused before anything runs, saying why.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/process.h"

namespace {

TEST(VideoUnavailable, VideoIsRefusedSayingWhy) {
    const test_support::Process r =
        test_support::Shell("'" PROBE_PATH "' --headless --seconds 1 --video v.mp4 2>&1");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("--video: video capture is not available in this build"),
              std::string::npos)
        << r.out;
}

}  // namespace

// A build without FFmpeg's libraries: --video is refused before anything runs, saying why.
#include <gtest/gtest.h>

#include <string>

#include "tests/host/headless/shell_run.h"

namespace {

TEST(VideoUnavailable, VideoIsRefusedSayingWhy) {
    const host_test::ShellResult r =
        host_test::RunShell("'" PROBE_PATH "' --headless --seconds 1 --video v.mp4 2>&1");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("--video: video capture is not available in this build"),
              std::string::npos)
        << r.out;
}

}  // namespace

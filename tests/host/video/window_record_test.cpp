// The window's record key: Alt+F12 starts a recording to a numbered file in the current
// directory and stops it, with a line on standard error each time; a recording the program ends
// is closed whole. Each recording's pictures are the machine's frames from its start, at their
// machine times less the start, the first one the picture on the display; the keys stay with the
// host.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/sdl/window_harness.h"
#include "tests/host/video/video_reader.h"

namespace {

using namespace window_test;

// The machine times of the frames in the frame log ("frame NUMBER TIME_NS HASH").
std::vector<int64_t> FrameTimes(const fs::path& log) {
    std::vector<int64_t> times;
    std::istringstream lines(ReadText(log));
    std::string kind;
    uint64_t number = 0;
    int64_t time_ns = 0;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        if (words >> kind >> number >> time_ns && kind == "frame") times.push_back(time_ns);
    }
    return times;
}

using SdlRecording = SdlWindow;

TEST_F(SdlRecording, AltF12RecordsNumberedFilesAtTheMachinesTimes) {
    const fs::path dir = Directory();
    RunScript(RECORD_SESSION_PATH, "record", dir,
              "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null", "--video-size 640x480 -- moving");
    EXPECT_EQ(ReadText(dir / "status"), "0\n");
    const std::string err = ReadText(dir / "stderr.txt");
    std::smatch first;
    ASSERT_TRUE(std::regex_search(
        err, first,
        std::regex("probe: recording probe-001.mp4 \\(Alt\\+F12 stops\\)\nprobe: recorded "
                   "probe-001.mp4: ([0-9.]+) s, ([0-9]+) frames\nprobe: recording probe-002.mp4 "
                   "\\(Alt\\+F12 stops\\)\nprobe: recorded probe-002.mp4: ([0-9.]+) s, ([0-9]+) "
                   "frames\n")))
        << err;
    const std::string out = ReadText(dir / "stdout.txt");
    EXPECT_EQ(out.find("scan 58"), std::string::npos) << "F12 stays with the host";
    // FFmpeg's libraries came with the first Alt+F12, after the window had opened without them.
    EXPECT_NE(out.find("probe: libraries: SDL2 yes, FFmpeg no\nprobe: ready"), std::string::npos)
        << out;
    EXPECT_NE(out.find("probe: libraries: SDL2 yes, FFmpeg yes\nprobe: end"), std::string::npos)
        << out;
    const std::vector<int64_t> machine = FrameTimes(dir / "frames.log");
    for (const char* name : {"probe-001.mp4", "probe-002.mp4"}) {
        video_test::VideoFile file;
        std::string error;
        ASSERT_TRUE(video_test::ReadVideo((dir / name).string(), file, {}, error)) << error;
        EXPECT_EQ(file.width, 640);
        const int frames = std::stoi(first[name == std::string("probe-001.mp4") ? 2 : 4]);
        const double seconds = std::stod(first[name == std::string("probe-001.mp4") ? 1 : 3]);
        ASSERT_EQ(file.pts.size(), static_cast<size_t>(frames)) << name;
        ASSERT_GT(frames, 20) << name;
        EXPECT_EQ(file.pts[0], 0) << "the picture on the display when the recording started";
        // The frames after the first are every frame the machine finished, one retrace apart
        // (none dropped or doubled, whatever the window showed), the first within a retrace of
        // the start.
        const int64_t period_us = (machine[2] - machine[1] + 500) / 1000;
        EXPECT_GT(file.pts[1], 0);
        EXPECT_LE(file.pts[1], period_us + 1);
        int wrong = 0;
        for (size_t i = 1; i + 1 < file.pts.size(); ++i) {
            wrong += std::llabs(file.pts[i + 1] - file.pts[i] - period_us) > 1;
        }
        EXPECT_EQ(wrong, 0) << name;
        // The file lasts as the note says (to its tenth of a second, and the last frame's
        // time), and the sound covers it (to an AAC frame of 1024 samples).
        const double duration_s = static_cast<double>(file.duration_us) / 1e6;
        EXPECT_NEAR(duration_s, seconds, 0.05 + static_cast<double>(period_us) / 1e6) << name;
        EXPECT_NEAR(static_cast<double>(file.sound.size()), duration_s * 48'000, 1024 + 48) << name;
    }
}

}  // namespace

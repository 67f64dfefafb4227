// The video's options (its file's name gives the format, one size for the whole file) and a
// recording's timeline: machine times from the recording's start, the picture on the display
// at a start in the middle of a run, and a file that failed removed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/common/options.h"
#include "host/common/video_sink.h"
#include "tests/host/headless/parse_options.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

using host_test::Parse;
using host_test::Parsed;

TEST(VideoOptions, TheFileNamesItsFormatAndTheSizeIsEvenWithinLimits) {
    for (const char* name : {"v.mp4", "V.MP4", "dir/v.mkv", "v.MkV"}) {
        const Parsed p = Parse({"--video", name});
        ASSERT_TRUE(p.ok) << name << ": " << p.error;
        EXPECT_EQ(p.options.video_file, name);
        EXPECT_EQ(p.options.video_width, 1440);
        EXPECT_EQ(p.options.video_height, 1080);
    }
    EXPECT_EQ(host::VideoFormatForName("a.Mp4"), host::VideoFormat::kMp4);
    EXPECT_EQ(host::VideoFormatForName("a.mkv"), host::VideoFormat::kMkv);
    const Parsed sized = Parse({"--video-size", "1920x1080", "--video", "v.mkv"});
    ASSERT_TRUE(sized.ok) << sized.error;
    EXPECT_EQ(sized.options.video_width, 1920);
    EXPECT_EQ(sized.options.video_height, 1080);
    EXPECT_TRUE(Parse({"--video-size", "64x64"}).ok);
    EXPECT_TRUE(Parse({"--video-size", "7680x4320"}).ok);

    EXPECT_EQ(Parse({"--video", "v.avi"}).error, "--video: 'v.avi' is not FILE.mp4 or FILE.mkv");
    for (const char* size : {"1441x1080", "1440x1081", "62x64", "7682x4320", "1440x4322", "1440",
                             "x1080", "1440x", "-1440x1080", "1440X1080", "1440x1080x2", ""}) {
        const Parsed p = Parse({"--video-size", size});
        EXPECT_FALSE(p.ok) << size;
        EXPECT_EQ(p.error, std::string("--video-size: '") + size +
                               "' is not WIDTHxHEIGHT in even numbers from 64x64 to 7680x4320");
    }
    // Another output cannot take the video's name: each is named by its own format.
    EXPECT_EQ(Parse({"--video", "a.mp4", "--screenshot", "1:a.mp4"}).error,
              "--screenshot: '1:a.mp4' is not WHEN:FILE.png");
    EXPECT_EQ(Parse({"--video", "a.mkv", "--wav", "./a.mkv"}).error,
              "--wav: './a.mkv' is not FILE.wav or FILE.flac");
    EXPECT_FALSE(Parse({"--video"}).ok);
}

TEST(VideoOptions, HelpListsTheVideoAndTheRecordKey) {
    const std::string help = host::HelpText(host::ProgramInfo{"figures", "FIGURES", nullptr});
    for (const char* item : {"--video FILE", "--video-size WxH", "Alt+F12", "figures-001.mp4"}) {
        EXPECT_NE(help.find(item), std::string::npos) << item;
    }
}

// A sink that keeps what it is given, and fails the write that `fail_at` counts to.
struct Written {
    std::vector<pc::TimeNs> times;
    std::vector<uint64_t> numbers;
    size_t samples = 0;
    pc::TimeNs end_ns = -1;
};

class FakeSink : public host::VideoSink {
public:
    FakeSink(Written& written, int fail_at) : m_written(written), m_fail_at(fail_at) {}
    bool AddFrame(const pc::Frame& frame, pc::TimeNs time_ns) override {
        if (--m_fail_at == 0) return false;
        m_written.times.push_back(time_ns);
        m_written.numbers.push_back(frame.number);
        return true;
    }
    bool AddSound(const int16_t*, size_t count) override {
        m_written.samples += count;
        return true;
    }
    bool Close(pc::TimeNs end_ns) override {
        m_written.end_ns = end_ns;
        return true;
    }
    std::string Error() const override { return m_fail_at <= 0 ? "cannot write x: full" : ""; }

private:
    Written& m_written;
    int m_fail_at;
};

pc::Frame FrameAt(uint64_t number, pc::TimeNs time_ns) {
    pc::Frame frame;
    frame.width = 2;
    frame.height = 2;
    frame.pixels.BeginRgb(4, 0x123456);
    frame.number = number;
    frame.time_ns = time_ns;
    return frame;
}

host::VideoOpener Opener(Written& written, int fail_at, const fs::path& file) {
    return [&written, fail_at, file](const host::VideoSettings&, std::string&) {
        std::ofstream(file) << "partial";
        return std::make_unique<FakeSink>(written, fail_at);
    };
}

// A recording started at 1 s in the middle of a run: it begins with the picture on the display
// (at 0), takes the frames from then on at their time less 1 s, and ends at its stop.
TEST(VideoRecording, TimesRunFromTheStartWithThePictureOnTheDisplayFirst) {
    const test_support::ScratchDir dir;
    const fs::path file = dir / "times.mp4";
    Written written;
    host::VideoRecording recording;
    std::string error;
    host::VideoSettings settings;
    settings.file = file.string();
    ASSERT_TRUE(recording.Start(Opener(written, 0, file), settings, 1'000'000'000, error));
    EXPECT_TRUE(recording.AddFrameShownAtStart(FrameAt(70, 995'000'000)));
    EXPECT_TRUE(recording.AddFrame(FrameAt(71, 1'009'000'000)));
    EXPECT_TRUE(recording.AddFrame(FrameAt(72, 1'023'000'000)));
    const int16_t samples[480] = {};
    EXPECT_TRUE(recording.AddSound(samples, 480));
    EXPECT_TRUE(recording.Stop(1'030'000'000, error)) << error;
    EXPECT_EQ(written.times, (std::vector<pc::TimeNs>{0, 9'000'000, 23'000'000}));
    EXPECT_EQ(written.numbers, (std::vector<uint64_t>{70, 71, 72}));
    EXPECT_EQ(written.samples, 480u);
    EXPECT_EQ(written.end_ns, 30'000'000);
    EXPECT_EQ(recording.Frames(), 3u);
    EXPECT_TRUE(fs::exists(file));
    fs::remove(file);
}

// A write that fails keeps its message, takes nothing more, and the stop removes the file.
TEST(VideoRecording, AFileThatFailedIsRemoved) {
    const test_support::ScratchDir dir;
    const fs::path file = dir / "failed.mp4";
    Written written;
    host::VideoRecording recording;
    std::string error;
    host::VideoSettings settings;
    settings.file = file.string();
    ASSERT_TRUE(recording.Start(Opener(written, 2, file), settings, 0, error));
    EXPECT_TRUE(recording.AddFrame(FrameAt(1, 14'000'000)));
    EXPECT_FALSE(recording.AddFrame(FrameAt(2, 28'000'000)));
    EXPECT_EQ(recording.Error(), "cannot write x: full");
    EXPECT_FALSE(recording.AddFrame(FrameAt(3, 42'000'000)));
    EXPECT_FALSE(recording.Stop(50'000'000, error));
    EXPECT_EQ(error, "cannot write x: full");
    EXPECT_EQ(written.end_ns, -1) << "a failed file is not finished";
    EXPECT_FALSE(fs::exists(file));
    // A host that cannot record says so.
    EXPECT_FALSE(recording.Start({}, settings, 0, error));
    EXPECT_NE(error.find("records no video"), std::string::npos) << error;
}

}  // namespace

// The video of a run, read back with libavformat: every frame the machine finished, at its
// machine time, through a mode change; the lossless file's pictures are the window's pixels and
// the H.264 file's are within 40 dB of them; the sound is the run's sound, in step with the
// pictures; a file that cannot be written fails the run; a stop signal closes the file; a long
// capture on a terminal shows its progress.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "host/common/image_io.h"
#include "host/common/picture_geometry.h"
#include "host/common/sharp_scaler.h"
#include "host/headless/headless_host.h"
#include "platform/pc/machine.h"
#include "programs/tapestry/program_info.h"
#include "tests/host/headless/endless_probe.h"
#include "tests/host/headless/stopped_twice.h"
#include "tests/host/video/video_reader.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

const host::ProgramInfo kEndless{"endless", "ENDLESS", &endless::EndlessMain, 0};

using test_support::Process;
using test_support::ReadText;

// A repeatable TAPESTRY run: its text screen (720 x 400 at 70 Hz) until a key at 1 s, then the
// scroller in mode Y (360 x 480 at 60 Hz).
host::HostOptions TapestryRun(double seconds) {
    host::HostOptions options;
    options.seconds = seconds;
    options.machine.clock_seconds = 45296;
    options.machine.data_dir = KIT_BIN_DIR;
    std::string error;
    EXPECT_TRUE(host::ParseKeyScript("1:Space", options.keys, error)) << error;
    return options;
}

struct RunRecord {
    int status = -1;
    std::vector<pc::TimeNs> frame_times;  // the machine's retrace times, frame by frame
    std::map<uint64_t, pc::TimeNs> time_of;
    std::vector<uint64_t> black_frames;  // shown black as the monitor resyncs
    pc::TimeNs end_ns = 0;
};

RunRecord RunProgram(const host::ProgramInfo& program, const host::HostOptions& options) {
    RunRecord run;
    std::string text;
    host::HeadlessObserver observer;
    observer.text = &text;
    observer.on_frame = [&run](const pc::Frame& frame) {
        run.frame_times.push_back(frame.time_ns);
        run.time_of[frame.number] = frame.time_ns;
        if (frame.resyncing) run.black_frames.push_back(frame.number);
    };
    observer.on_end = [&run](pc::Machine& machine, int) { run.end_ns = machine.Now(); };
    run.status = host::RunHeadless(program, options, observer);
    return run;
}

video_test::VideoFile Read(const std::string& path, const video_test::PictureTap& tap = {}) {
    video_test::VideoFile file;
    std::string error;
    EXPECT_TRUE(video_test::ReadVideo(path, file, tap, error)) << error;
    return file;
}

// The stream's time stamp of a machine time: the nearest tick.
int64_t TicksOf(pc::TimeNs ns, int64_t tick_ns) { return (ns + tick_ns / 2) / tick_ns; }

// What the window shows of a frame in a picture of width x height: the frame sharp-scaled into
// the largest 4:3 rectangle, black around it.
std::vector<uint32_t> WindowPicture(const pc::Frame& frame, int width, int height) {
    const host::PixelRect rect = host::FitPicture(width, height, 4, 3);
    std::vector<uint32_t> picture(static_cast<size_t>(width) * height, 0);
    host::SharpScaler scaler;
    scaler.Prepare(frame.width, frame.height, rect.w, rect.h);
    scaler.Scale(frame.pixels.Rgb().data(),
                 picture.data() + static_cast<size_t>(rect.y) * width + rect.x, width);
    return picture;
}

double Psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    double squares = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        for (int shift : {0, 8, 16}) {
            const double d = static_cast<double>((a[i] >> shift) & 255) -
                             static_cast<double>((b[i] >> shift) & 255);
            squares += d * d;
        }
    }
    const double mean = squares / (3.0 * static_cast<double>(a.size()));
    return mean == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mean);
}

// Every frame the machine finished is one picture, stamped with its retrace time to the
// container's tick (a microsecond in MP4, a millisecond in Matroska), through the change from
// 70 Hz to 60 Hz; the last lasts until the run's end, or for as long as the one before it when
// the run ended at its retrace (--frames).
TEST(VideoFile, EveryFrameIsOnePictureAtItsMachineTime) {
    const test_support::ScratchDir scratch;
    const fs::path& dir = scratch.Path();
    struct Case {
        const char* file;
        int64_t tick_ns;
        bool frame_limit;
    };
    for (const Case c : {Case{"run.mp4", 1'000, false}, Case{"run.mkv", 1'000'000, false},
                         Case{"limit.mp4", 1'000, true}}) {
        host::HostOptions options = TapestryRun(3);
        if (c.frame_limit) options.frames = 150;
        options.video_file = (dir / c.file).string();
        options.video_width = 640;
        options.video_height = 480;
        const RunRecord run = RunProgram(programs::tapestry::kProgramInfo, options);
        ASSERT_EQ(run.status, 0) << c.file;
        const video_test::VideoFile file = Read(options.video_file);
        EXPECT_EQ(file.tick_ns, c.tick_ns) << c.file;
        ASSERT_EQ(file.pts.size(), run.frame_times.size()) << c.file;
        int text_frames = 0;
        int mode_y_frames = 0;
        for (size_t i = 0; i < run.frame_times.size(); ++i) {
            EXPECT_EQ(file.pts[i], TicksOf(run.frame_times[i], c.tick_ns)) << c.file << " " << i;
            if (i == 0) continue;
            const pc::TimeNs period = run.frame_times[i] - run.frame_times[i - 1];
            text_frames += std::abs(period - 14'268'000) < 10'000;
            mode_y_frames += std::abs(period - 16'683'000) < 30'000;
        }
        EXPECT_GT(text_frames, 60) << "70 Hz before the key";
        EXPECT_GT(mode_y_frames, c.frame_limit ? 50 : 100) << "60 Hz after it";
        // The last picture lasts until the run's end (the file is as long as the run), or as
        // long as the one before it when the run ended at its retrace.
        if (c.frame_limit) {
            EXPECT_EQ(file.pts.size(), 150u);
            const int64_t end = 2 * file.pts[149] - file.pts[148];
            EXPECT_NEAR(static_cast<double>(file.duration_us), static_cast<double>(end), 1)
                << c.file;
        } else {
            EXPECT_EQ(file.duration_us, 3'000'000) << c.file;
        }
        // The sound covers the run, sample for sample in the lossless file.
        const auto samples = static_cast<size_t>(run.end_ns * 48 / 1'000'000);
        if (file.sound_codec == "flac") {
            EXPECT_EQ(file.sound.size(), samples);
        } else {
            EXPECT_NEAR(static_cast<double>(file.sound.size()), static_cast<double>(samples), 1024)
                << c.file;
        }
    }
}

// The lossless file's pictures are what the window shows, pixel for pixel: the screenshot of
// the same moment sharp-scaled into the video's picture (black bars beside a 4:3 picture in a
// wider video), with every frame pixel at the centre of its footprint; the H.264 file's are
// within 40 dB of it. The frame of the mode change, which the monitor shows black, is black in
// the video too.
TEST(VideoFile, PicturesAreTheWindowsPixels) {
    const test_support::ScratchDir scratch;
    const fs::path& dir = scratch.Path();
    struct Case {
        const char* file;
        int width;
        int height;
        double min_psnr;  // 0: lossless
    };
    for (const Case c : {Case{"a.mkv", 1440, 1080, 0}, Case{"wide.mkv", 1280, 720, 0},
                         Case{"a.mp4", 1440, 1080, 40}}) {
        host::HostOptions options = TapestryRun(2.5);
        options.video_file = (dir / c.file).string();
        options.video_width = c.width;
        options.video_height = c.height;
        // f40: the text screen; f120: the scroller under way.
        const std::vector<uint64_t> moments = {40, 120};
        for (uint64_t f : moments) {
            options.screenshots.push_back(
                {host::When{true, f, 0}, (dir / ("f" + std::to_string(f) + ".png")).string()});
        }
        const RunRecord run = RunProgram(programs::tapestry::kProgramInfo, options);
        ASSERT_EQ(run.status, 0);
        std::map<int64_t, std::vector<uint32_t>> decoded;
        std::map<int64_t, uint64_t> frame_at;
        const int64_t tick_ns = c.min_psnr == 0 ? 1'000'000 : 1'000;
        for (uint64_t f : moments) frame_at[TicksOf(run.time_of.at(f), tick_ns)] = f;
        ASSERT_EQ(run.black_frames.size(), 1u) << "the key's mode change";
        const int64_t black_pts = TicksOf(run.time_of.at(run.black_frames[0]), tick_ns);
        const video_test::PictureTap tap{
            [&](int64_t pts) { return frame_at.count(pts) != 0 || pts == black_pts; },
            [&](int64_t pts, const std::vector<uint32_t>& rgb) { decoded[pts] = rgb; }};
        const video_test::VideoFile file = Read(options.video_file, tap);
        EXPECT_EQ(file.width, c.width);
        EXPECT_EQ(file.height, c.height);
        ASSERT_EQ(decoded.count(black_pts), 1u) << c.file;
        const std::vector<uint32_t>& black = decoded[black_pts];
        const std::vector<uint32_t> all_black(black.size(), 0);
        if (c.min_psnr > 0) {
            EXPECT_GE(Psnr(black, all_black), c.min_psnr) << c.file;
        } else {
            EXPECT_TRUE(black == all_black) << c.file;
        }
        for (const auto& [pts, f] : frame_at) {
            pc::Frame shot;
            std::string error;
            ASSERT_TRUE(host::ReadPng(options.screenshots[f == 40 ? 0 : 1].file, shot, error));
            ASSERT_EQ(decoded.count(pts), 1u) << c.file << " f" << f;
            const std::vector<uint32_t>& picture = decoded[pts];
            const std::vector<uint32_t> window = WindowPicture(shot, c.width, c.height);
            if (c.min_psnr > 0) {
                const double psnr = Psnr(picture, window);
                EXPECT_GE(psnr, c.min_psnr) << c.file << " f" << f;
                std::printf("%s f%llu: %.1f dB\n", c.file, static_cast<unsigned long long>(f),
                            psnr);
                continue;
            }
            EXPECT_TRUE(picture == window) << c.file << " f" << f;
            // Where each frame pixel covers two video pixels or more on each axis, the one at
            // the centre of its footprint is the frame pixel itself.
            const host::PixelRect rect = host::FitPicture(c.width, c.height, 4, 3);
            const bool blends_inside = rect.w < 2 * shot.width || rect.h < 2 * shot.height;
            int wrong = 0;
            for (int y = 0; y < shot.height; ++y) {
                for (int x = 0; x < shot.width; ++x) {
                    const int64_t ox = rect.x + (2 * x + 1) * int64_t{rect.w} / (2 * shot.width);
                    const int64_t oy = rect.y + (2 * y + 1) * int64_t{rect.h} / (2 * shot.height);
                    wrong += picture[static_cast<size_t>(oy * c.width + ox)] != shot.At(x, y);
                }
            }
            if (!blends_inside) {
                EXPECT_EQ(wrong, 0) << c.file << " f" << f;
            }
            const bool bars_black = std::all_of(picture.begin(), picture.begin() + rect.x,
                                                [](uint32_t p) { return p == 0; });
            EXPECT_TRUE(bars_black) << c.file;
        }
    }
}

// The video's sound is the run's sound: the lossless file's FLAC holds the WAV's samples
// exactly; the AAC of the MP4 has its length within one of its frames and lines up with the
// WAV at the start and at the end of a 20-second run (the best match within a sample).
TEST(VideoFile, TheSoundIsTheRunsSoundInStepWithThePictures) {
    const test_support::ScratchDir scratch;
    const fs::path& dir = scratch.Path();
    for (const char* name : {"s.mkv", "s.mp4"}) {
        host::HostOptions options = TapestryRun(20);
        options.machine.sound_blaster = true;
        options.video_file = (dir / name).string();
        options.video_width = 320;
        options.video_height = 240;
        options.wav_file = (dir / "s.wav").string();
        ASSERT_EQ(RunProgram(programs::tapestry::kProgramInfo, options).status, 0);
        std::vector<int16_t> wav;
        int rate_hz = 0;
        std::string error;
        ASSERT_TRUE(host::ReadWav(options.wav_file, wav, rate_hz, error)) << error;
        ASSERT_EQ(wav.size(), 20u * 48'000);
        const video_test::VideoFile file = Read(options.video_file);
        EXPECT_EQ(file.sound_rate_hz, 48'000);
        EXPECT_EQ(file.sound_channels, 1);
        if (file.sound_codec == "flac") {
            EXPECT_TRUE(file.sound == wav) << name;
            continue;
        }
        EXPECT_EQ(file.sound_codec, "aac");
        ASSERT_NEAR(static_cast<double>(file.sound.size()), static_cast<double>(wav.size()), 1024);
        // The lag of best correlation in windows of a second, searched within 50 ms.
        for (const size_t start : {size_t{2 * 48'000}, size_t{18 * 48'000}}) {
            double best = -1;
            int best_lag = 0;
            for (int lag = -2400; lag <= 2400; ++lag) {
                double sum = 0, aa = 0, bb = 0;
                for (size_t i = start; i < start + 48'000; ++i) {
                    const double a = wav[i];
                    const double b = file.sound[static_cast<size_t>(static_cast<int64_t>(i) + lag)];
                    sum += a * b;
                    aa += a * a;
                    bb += b * b;
                }
                const double r = sum / std::sqrt(aa * bb + 1e-9);
                if (r > best) {
                    best = r;
                    best_lag = lag;
                }
            }
            EXPECT_LE(std::abs(best_lag), 1) << name << " at " << start / 48'000 << " s";
            EXPECT_GT(best, 0.95) << name << " at " << start / 48'000 << " s";
        }
    }
}

// Runs a shell command line in dir: $PROBE is the host's check program, $ENDLESS a program that
// runs until it is stopped.
Process Shell(const fs::path& dir, const std::string& line) {
    return test_support::Shell("PROBE='" + std::string(PROBE_PATH) + "'; ENDLESS='" +
                                   std::string(ENDLESS_PATH) + "'; " + line,
                               dir);
}

// A video that cannot be written fails the run with "cannot write FILE: reason" and status 1:
// before the program runs when its path is wrong (no directory, a folder, a named pipe, a device,
// a file size limit of 0 that takes no header), and part way (a file size limit reached, as a
// disk that fills up; the host ignores SIGXFSZ itself), which ends the run at once and leaves no
// partial file. The WAV of a run that could not start is not left either.
TEST(VideoFile, AFileThatCannotBeWrittenFailsTheRun) {
    const test_support::ScratchDir scratch;
    const fs::path& dir = scratch.Path();
    fs::create_symlink("/dev/full", dir / "full.mp4");
    fs::create_directories(dir / "folder.mkv");
    ASSERT_EQ(::mkfifo((dir / "pipe.mkv").c_str(), 0666), 0);
    using test_support::UnderFileSizeLimit;
    struct Case {
        std::string line;
        std::string message;
        bool started;          // the program ran before the failure
        std::string left_out;  // a file that must not be left behind
    };
    const Case cases[] = {
        {"$PROBE --headless --seconds 1 --video /nonexistent/v.mp4 --wav v.wav",
         "cannot write /nonexistent/v.mp4: " + std::string(std::strerror(ENOENT)), false, "v.wav"},
        {"$PROBE --headless --seconds 1 --video folder.mkv",
         "cannot write folder.mkv: " + std::string(std::strerror(EISDIR)), false, ""},
        // The time-out only ends a run that waits for a reader of the pipe.
        {"timeout -k 10 120 $PROBE --headless --seconds 1 --video pipe.mkv --wav p.wav",
         "cannot write pipe.mkv: a named pipe, not a regular file", false, "p.wav"},
        {"$PROBE --headless --seconds 1 --video full.mp4 --wav w.wav",
         "cannot write full.mp4: a device, not a regular file", false, "w.wav"},
        {UnderFileSizeLimit(0, "$PROBE --headless --seconds 1 --video none.mp4"),
         "cannot write none.mp4: " + std::string(std::strerror(EFBIG)), false, "none.mp4"},
        {UnderFileSizeLimit(8, "$ENDLESS --headless --seconds 100000 --video part.mkv"),
         "cannot write part.mkv: " + std::string(std::strerror(EFBIG)), true, "part.mkv"},
        {UnderFileSizeLimit(8, "$ENDLESS --headless --seconds 100000 --video part.mp4"),
         "cannot write part.mp4: " + std::string(std::strerror(EFBIG)), true, "part.mp4"},
    };
    for (const Case& c : cases) {
        const Process p = Shell(dir, c.line);
        EXPECT_EQ(p.status, 1) << c.line;
        // Under the limit, standard error and output share the pipe: READY is the program's.
        const size_t message = p.err.find(c.message + "\n");
        EXPECT_NE(message, std::string::npos) << c.line << "\n" << p.err;
        EXPECT_EQ(p.err.find('\n', message), p.err.size() - 1) << "one message: " << p.err;
        EXPECT_EQ(!p.out.empty() || p.err.find("READY") != std::string::npos, c.started) << c.line;
        if (!c.left_out.empty()) {
            EXPECT_FALSE(fs::exists(dir / c.left_out)) << c.line;
        }
    }
}

// The outputs are begun only once each can be written, a new file before one that replaces a
// file: an output that fails as it begins (here the file size limit of 0 that takes no header)
// leaves the user's existing file as it was, whichever of the two it is.
TEST(VideoFile, AnOutputThatCannotBeginLeavesAnExistingFileAsItWas) {
    const test_support::ScratchDir scratch;
    const fs::path& dir = scratch.Path();
    for (const auto& [existing, fresh] :
         {std::pair{"old.wav", "new.mp4"}, std::pair{"old.mkv", "new.wav"}}) {
        std::ofstream(dir / existing) << "kept";
        const std::string video = fs::path(existing).extension() == ".mkv" ? existing : fresh;
        const std::string sound = video == fresh ? existing : fresh;
        const Process p =
            Shell(dir, test_support::UnderFileSizeLimit(0, "$PROBE --headless --seconds 5 --wav " +
                                                               sound + " --video " + video));
        EXPECT_EQ(p.status, 1) << existing;
        EXPECT_NE(p.err.find(std::string("cannot write ") + fresh + ": "), std::string::npos)
            << p.err;
        EXPECT_EQ(ReadText(dir / existing), "kept") << existing;
        EXPECT_FALSE(fs::exists(dir / fresh)) << fresh;
    }
}

// The video gets neither the program's text nor the host's notes when a standard descriptor was
// closed: with standard error closed the run ends as it would (its note about a key not sent
// lost) with every frame in the file; with standard output closed the text is reported lost and
// the run ends at once (at the first sync, before the first frame), the video finished with its
// index, as it is when standard output is a pipe that nobody reads.
TEST(VideoFile, AClosedOrBrokenStandardOutputLeavesTheVideoWhole) {
    const test_support::ScratchDir scratch;
    const fs::path& dir = scratch.Path();
    const Process closed_err =
        Shell(dir, "$PROBE --headless --seconds 1 --keys 5:a --video e.mkv >/dev/null 2>&-");
    EXPECT_EQ(closed_err.status, 0);
    EXPECT_EQ(Read((dir / "e.mkv").string()).pts.size(), 70u) << "70 Hz for 1 s";
    const Process closed_out = Shell(dir, "$PROBE --headless --seconds 1 --video o.mp4 >&-");
    EXPECT_EQ(closed_out.status, 1);
    EXPECT_NE(closed_out.err.find("cannot write the text to standard output"), std::string::npos)
        << closed_out.err;
    EXPECT_NE(ReadText(dir / "o.mp4").find("moov"), std::string::npos) << "the index";
    const int status =
        test_support::ShellIntoClosedPipe("cd '" + dir.string() + "' && '" + ENDLESS_PATH +
                                          "' --headless --video p.mp4 --wav p.wav 2>/dev/null");
    EXPECT_EQ(status, 1);
    EXPECT_NE(ReadText(dir / "p.mp4").find("moov"), std::string::npos) << "the index";
    std::vector<int16_t> wav;
    int rate_hz = 0;
    std::string error;
    EXPECT_TRUE(host::ReadWav((dir / "p.wav").string(), wav, rate_hz, error)) << error;
    EXPECT_FALSE(wav.empty());
}

// A run of the program that runs until it is stopped, at most 30 s, with a small video.
host::HostOptions StoppedRun(const fs::path& video) {
    host::HostOptions options;
    options.seconds = 30;
    options.machine.clock_seconds = 0;
    options.video_file = video.string();
    options.video_width = 320;
    options.video_height = 240;
    return options;
}

// SIGINT and SIGTERM end a run as --seconds does: the video is closed whole, with every frame up
// to the sync after the signal, and the status says which signal it was.
TEST(VideoFile, AStopSignalClosesTheVideo) {
    const test_support::ScratchDir scratch;
    const fs::path& dir = scratch.Path();
    for (const auto& [signal_number, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        const host::HostOptions options = StoppedRun(dir / "stop.mp4");
        std::string text;
        host::HeadlessObserver observer;
        observer.text = &text;
        std::vector<pc::TimeNs> frames;
        pc::TimeNs end_ns = 0;
        observer.on_start = [&, signal_number = signal_number](pc::Machine& machine) {
            machine.Events().Schedule(500'000'000, [signal_number] { ::raise(signal_number); });
        };
        observer.on_frame = [&frames](const pc::Frame& frame) { frames.push_back(frame.time_ns); };
        observer.on_end = [&end_ns](pc::Machine& machine, int) { end_ns = machine.Now(); };
        EXPECT_EQ(host::RunHeadless(kEndless, options, observer), status);
        EXPECT_LE(end_ns, 510'000'000);
        const video_test::VideoFile file = Read(options.video_file);
        EXPECT_EQ(file.pts.size(), frames.size());
        ASSERT_FALSE(file.pts.empty());
        EXPECT_EQ(file.duration_us, TicksOf(end_ns, 1'000)) << "the file ends with the run";
    }
}

// A second signal while the video is still to be finished ends the process at once (128 + its
// number) and removes the unfinished file instead of leaving an MP4 without its index.
TEST(VideoFile, ASecondSignalRemovesTheUnfinishedVideo) {
    const test_support::ScratchDir dir;
    const host::HostOptions options = StoppedRun(dir / "two.mp4");
    EXPECT_EQ(host_test::RunStoppedTwice(options, SIGTERM, SIGINT), 128 + SIGINT);
    EXPECT_FALSE(fs::exists(options.video_file));
}

// On a terminal, a headless capture shows how far it has come, on one line written anew
// (machine seconds of the run's length, frames, the speed against real time), ended by a
// newline; with standard error elsewhere (a log, a pipe) it writes nothing.
TEST(VideoFile, ACaptureShowsItsProgressOnATerminalOnly) {
    const test_support::ScratchDir scratch;
    const fs::path& dir = scratch.Path();
    const Process piped = Shell(dir, "$PROBE --headless --seconds 2 --video p.mp4");
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");
    // script(1) gives the run a terminal; what the run writes there comes back on its output.
    const Process tty = Shell(
        dir, "script -qec \"$PROBE --headless --seconds 2 --video q.mp4 >/dev/null\" /dev/null");
    EXPECT_EQ(tty.status, 0);
    EXPECT_NE(tty.out.find("\rhostprobe: q.mp4: 2.0 of 2.0 s, 140 frames, "), std::string::npos)
        << tty.out;
    EXPECT_NE(tty.out.find("x real time\033[K\r\n"), std::string::npos) << tty.out;
    // The file's name is shown with its control characters escaped, as in every message.
    const Process odd = Shell(dir,
                              "script -qec \"$PROBE --headless --seconds 1 --video \\\"$(printf "
                              "'r\\007.mp4')\\\" >/dev/null\" /dev/null");
    EXPECT_EQ(odd.status, 0);
    EXPECT_NE(odd.out.find("\rhostprobe: r\\x07.mp4: 1.0 of 1.0 s"), std::string::npos) << odd.out;
    EXPECT_EQ(odd.out.find('\a'), std::string::npos) << odd.out;
}

}  // namespace

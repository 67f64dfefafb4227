// Headless runs end to end: the host check program as a process (stdout, exit status, files),
// and in-process runs for determinism and the frame-numbered actions.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "host/common/image_io.h"
#include "host/headless/headless_host.h"
#include "host/main/main_entry.h"
#include "platform/pc/machine.h"
#include "tests/host/probe/probe.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

using test_support::Process;

// Runs the probe executable with the arguments (shell words) and takes its stdout and status.
Process RunProbe(const std::string& arguments) {
    return test_support::Shell(std::string(PROBE_PATH) + " " + arguments + " 2>/dev/null");
}

int MsPrinted(const std::string& out) {
    const size_t at = out.find("\nms ");
    return at == std::string::npos ? -1 : std::stoi(out.substr(at + 4));
}

TEST(HeadlessHost, ProbeReadsScriptedKeysPrintsInUtf8AndReturnsItsExitCode) {
    const Process p = RunProbe("--headless --keys 0.5:a,1:Down,1.5:P,2:Esc -- one --two");
    EXPECT_EQ(p.status, 4) << "four keys read";
    EXPECT_EQ(p.out.substr(0, p.out.find("\nms ") + 1),
              "PROBE\nargs 2 one --two\nkey 97\nkey 0 80\nkey 80\nkey 27\n");
    // The Escape make code leaves the keyboard 1 ms after 2.0 s; the timer counted until then.
    EXPECT_GE(MsPrinted(p.out), 2000);
    EXPECT_LE(MsPrinted(p.out), 2010);
    EXPECT_NE(p.out.find("caf\xc3\xa9\n"), std::string::npos) << "CP437 82h as UTF-8";
}

TEST(HeadlessHost, RunCutByTimeExitsZeroWithEveryOutputWritten) {
    const fs::path dir = fs::path(KIT_BIN_DIR).parent_path() / "tests" / "headless_outputs";
    fs::create_directories(dir);
    const std::string a = (dir / "a.png").string(), b = (dir / "b.png").string();
    const std::string wav = (dir / "s.wav").string();
    for (const auto& f : {a, b, wav}) fs::remove(f);
    const Process p = RunProbe("--headless --seconds 1.5 --screenshot 0.5:" + a +
                               " --screenshot f20:" + b + " --wav " + wav);
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.out.find("ms "), std::string::npos) << "powered off inside the key loop";
    for (const auto& png : {a, b}) {
        pc::Frame frame;
        std::string error;
        EXPECT_TRUE(host::ReadPng(png, frame, error)) << error;
        EXPECT_GT(frame.width, 0);
    }
    std::vector<int16_t> samples;
    int rate_hz = 0;
    std::string error;
    EXPECT_TRUE(host::ReadWav(wav, samples, rate_hz, error)) << error;
    EXPECT_EQ(rate_hz, 48000);
}

TEST(HeadlessHost, BadHostOptionExitsWithStatusTwo) {
    EXPECT_EQ(RunProbe("--headless --frobnicate").status, 2);
    EXPECT_EQ(RunProbe("--frames").status, 2);
    EXPECT_EQ(RunProbe("--headless --frames 1 --frames 2").status, 2);
    EXPECT_EQ(RunProbe("--headless --frames 1 --paused").status, 2);
    const Process help = RunProbe("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--screenshot"), std::string::npos);
}

host::HostOptions Options(const std::string& keys, uint64_t frames = 0) {
    host::HostOptions options;
    options.headless = true;
    std::string error;
    EXPECT_TRUE(host::ParseKeyScript(keys, options.keys, error)) << error;
    if (frames) options.frames = frames;
    options.machine.clock_seconds = 45000;  // a fixed time of day, so that runs repeat
    return options;
}

const host::ProgramInfo kProbe{"hostprobe", "PROBE", &probe::ProbeMain, 0};

TEST(HeadlessHost, FrameNumberedKeysActWhenThatFrameEnds) {
    std::string text;
    uint64_t retraces = 0;
    host::HeadlessObserver observer;
    observer.text = &text;
    observer.on_end = [&retraces](pc::Machine& machine, int) { retraces = machine.RetraceCount(); };
    const int status = host::RunHeadless(kProbe, Options("f35:Esc"), observer);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(retraces, 35u) << "Escape arrives 1 ms after frame 35, before frame 36";
    EXPECT_NE(text.find("key 27\n"), std::string::npos) << text;
}

TEST(HeadlessHost, FramesLimitPowersOffAfterThatManyRetraces) {
    uint64_t retraces = 0;
    std::string text;
    host::HeadlessObserver observer;
    observer.text = &text;
    observer.on_end = [&retraces](pc::Machine& machine, int) { retraces = machine.RetraceCount(); };
    EXPECT_EQ(host::RunHeadless(kProbe, Options("1:a", 100), observer), 0);
    EXPECT_EQ(retraces, 100u);
    EXPECT_NE(text.find("key 97\n"), std::string::npos);
}

TEST(HeadlessHost, TwoIdenticalRunsGiveIdenticalPortTracesAndText) {
    struct Result {
        std::vector<pc::BusEvent> trace;
        std::string text;
        int status = 0;
    };
    auto run = [] {
        Result r;
        host::HeadlessObserver observer;
        observer.text = &r.text;
        observer.on_start = [](pc::Machine& machine) { machine.EnableTrace(true, false); };
        observer.on_end = [&r](pc::Machine& machine, int) { r.trace = machine.Trace(); };
        r.status = host::RunHeadless(
            kProbe, Options("0.3:x,0.6:Up,0.9:+Shift,1.0:q,1.1:-Shift,1.4:Esc"), observer);
        return r;
    };
    const Result a = run();
    const Result b = run();
    EXPECT_EQ(a.status, 4) << "x, Up, Q and Escape";
    EXPECT_GT(a.trace.size(), 1000u) << "the timer's interrupts and end-of-interrupt writes";
    EXPECT_TRUE(a.trace == b.trace);
    EXPECT_EQ(a.text, b.text);
    EXPECT_NE(a.text.find("key 81\n"), std::string::npos) << "Shift held by +Shift: Q";
}

}  // namespace

namespace {

TEST(HeadlessHost, WantsPicturesOnlyWhileAScreenshotIsOwedAndSoundOnlyForAWav) {
    const fs::path dir = fs::path(KIT_BIN_DIR).parent_path() / "tests" / "headless_outputs";
    fs::create_directories(dir);
    host::HostOptions options = Options("1:a", 5);
    options.screenshots.push_back(
        host::Screenshot{host::When{true, 3, 0}, (dir / "wants.png").string()});
    constexpr pc::TimeNs kMomentNs = 4 * pc::kNsPerSecond;
    options.screenshots.push_back(
        host::Screenshot{host::When{false, 0, kMomentNs}, (dir / "wants-moment.png").string()});
    bool before = false, other = true, after = true, audio = true;
    bool long_before = true, just_before = false;
    host::HeadlessObserver observer;
    std::string text;
    observer.text = &text;
    observer.on_start = [&](pc::Machine& machine) {
        // Only the frame of the screenshot is drawn, and the frames that begin in the second
        // before the moment of the other (the frame's start as the display gives it).
        before = machine.Host().WantsFramePicture(3, machine.Now());
        other = machine.Host().WantsFramePicture(2, machine.Now());
        long_before = machine.Host().WantsFramePicture(100, kMomentNs - 1'500 * pc::kNsPerMs);
        just_before = machine.Host().WantsFramePicture(150, kMomentNs - 500 * pc::kNsPerMs);
        audio = machine.Host().WantsAudio();
    };
    observer.on_end = [&](pc::Machine& machine, int) {
        after = machine.Host().WantsFramePicture(6, machine.Now());
    };
    EXPECT_EQ(host::RunHeadless(kProbe, options, observer), 0);
    EXPECT_TRUE(before) << "a screenshot is owed";
    EXPECT_FALSE(other) << "no screenshot of that frame";
    EXPECT_FALSE(long_before) << "a frame that ends long before the moment";
    EXPECT_TRUE(just_before) << "a frame that may be on the display at the moment";
    EXPECT_FALSE(after) << "every screenshot taken";
    EXPECT_FALSE(audio) << "no --wav";
    options.screenshots.clear();
    options.wav_file = (dir / "wants.wav").string();
    observer.on_start = [&](pc::Machine& machine) {
        before = machine.Host().WantsFramePicture(1, machine.Now());
        audio = machine.Host().WantsAudio();
    };
    observer.on_end = nullptr;
    EXPECT_EQ(host::RunHeadless(kProbe, options, observer), 0);
    EXPECT_FALSE(before);
    EXPECT_TRUE(audio);
}

}  // namespace

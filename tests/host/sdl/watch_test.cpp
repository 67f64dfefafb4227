// The watching controls in a real window: the probe runs in a virtual X server, keys are typed
// through it (xdotool), and the host's frame log (KIT_SDL_FRAME_LOG) says which frames the
// machine finished, which the window showed, when on the machine's clock and the wall clock, and
// when the controls changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/sdl/watch_harness.h"

namespace {

using namespace window_test;

// Paused with Alt+P, the machine stops: nothing more is finished or shown. Each Alt+. runs it to
// its next vertical retrace and shows that frame: three steps, three frames, one retrace apart.
TEST_F(SdlWatch, PauseThenThreeStepsPresentExactlyThreeFramesOneRetraceApart) {
    const fs::path dir = Directory();
    Run("step", dir, "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + (dir / "disk.raw").string() + "'",
        "--scale 1 --clock 0 -- moving");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(ReadText(dir / "status"), "0\n") << ReadText(dir / "stderr.txt");
    EXPECT_NE(ReadText(dir / "stdout.txt").find("probe: end"), std::string::npos);

    const FrameLog paused = ReadFrameLog(dir / "paused.log");
    const FrameLog later = ReadFrameLog(dir / "paused_later.log");
    const FrameLog stepped = ReadFrameLog(dir / "stepped.log");
    EXPECT_EQ(Title(dir, "paused"), "SDL PROBE - paused");
    EXPECT_EQ(Title(dir, "stepped"), "SDL PROBE - paused");
    EXPECT_EQ(Title(dir, "resumed"), "SDL PROBE");
    ASSERT_FALSE(paused.controls.empty());
    EXPECT_EQ(paused.controls.back().state, "paused");
    // Paused, nothing happens; the window shows the newest frame the machine finished.
    ASSERT_FALSE(paused.frames.empty());
    ASSERT_FALSE(paused.presents.empty());
    EXPECT_EQ(later.frames.size(), paused.frames.size());
    EXPECT_EQ(later.presents.size(), paused.presents.size());
    const uint64_t last = paused.frames.back().number;
    EXPECT_EQ(paused.presents.back().number, last);

    // Three steps: three more frames finished and shown, the next three, one retrace apart.
    ASSERT_EQ(stepped.frames.size(), paused.frames.size() + 3);
    ASSERT_EQ(stepped.presents.size(), paused.presents.size() + 3);
    int64_t previous_ns = paused.presents.back().time_ns;
    for (size_t i = 0; i < 3; ++i) {
        const PresentLine& p = stepped.presents[paused.presents.size() + i];
        const FrameLine& f = stepped.frames[paused.frames.size() + i];
        EXPECT_EQ(p.number, last + 1 + i);
        EXPECT_EQ(f.number, p.number);
        EXPECT_NEAR(static_cast<double>(p.time_ns - previous_ns), kFramePeriodNs, 1.0);
        EXPECT_NE(f.hash, stepped.frames[paused.frames.size() + i - 1].hash);  // the block moved
        previous_ns = p.time_ns;
    }
    // The machine stopped at the third retrace: resumed from there.
    const FrameLog all = ReadFrameLog(dir / "frames.log");
    const auto resumed = std::find_if(all.controls.rbegin(), all.controls.rend(),
                                      [](const ControlsLine& c) { return c.state == "running"; });
    ASSERT_NE(resumed, all.controls.rend());
    EXPECT_EQ(resumed->machine_ns, previous_ns);
    EXPECT_GT(all.frames.size(), stepped.frames.size());
}

// A key typed while paused waits in the emulated keyboard and reaches the program when it runs
// on; the keys of the shortcut (P) never do, its Alt does.
TEST_F(SdlWatch, AKeyTypedWhilePausedReachesTheProgramAfterResume) {
    const fs::path dir = Directory();
    Run("typeahead", dir, "SDL_AUDIODRIVER=no_such_driver", "--scale 1 --clock 0");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(ReadText(dir / "status"), "0\n") << ReadText(dir / "stderr.txt");
    // While paused the program did not see it.
    for (const Arrival& a : ScanCodes(ReadText(dir / "stdout_paused.txt")))
        EXPECT_NE(a.code, 0x1e) << "a arrived while the machine was paused";
    EXPECT_EQ(Title(dir, "paused"), "SDL PROBE - paused");

    std::vector<int> codes;
    std::vector<Arrival> arrivals = ScanCodes(ReadText(dir / "stdout.txt"));
    for (const Arrival& a : arrivals) codes.push_back(a.code);
    const std::vector<int> expected = {
        0x38, 0xb8,  // Alt of Alt+P (its P stays with the host)
        0x1e, 0x9e,  // a, typed while paused
        0x38, 0xb8,  // Alt of Alt+P, resuming
        0x01, 0x81,  // Escape
    };
    EXPECT_EQ(codes, expected) << ReadText(dir / "stdout.txt");
    ASSERT_EQ(arrivals.size(), expected.size());
    // 0.8 s of wall time passed between the pause and the a, but the machine's time did not: a
    // arrives within milliseconds of the Alt that came just before the pause.
    EXPECT_LT(arrivals[2].ms - arrivals[0].ms, 40);
    const FrameLog log = ReadFrameLog(dir / "frames.log");
    ASSERT_GE(log.controls.size(), 3u);
    EXPECT_EQ(log.controls[1].state, "paused");
    EXPECT_EQ(log.controls[2].state, "running");
    EXPECT_EQ(log.controls[2].machine_ns, log.controls[1].machine_ns);
    EXPECT_GT(log.controls[2].wall_ns - log.controls[1].wall_ns, 700'000'000);
}

// The frames of a run, with their machine-time stamps, and its sound are the same at 1/2, 1 and
// 4 times the speed; only the pacing differs.
TEST_F(SdlWatch, FramesAndSoundOfARunAreTheSameAtEverySpeed) {
    const fs::path dir = Directory();
    struct Speed {
        const char* option;
        std::string title;
    };
    const Speed speeds[] = {{"1/2", SpeedTitle("speed 1/2")}, {"1", "SDL PROBE"}, {"4", ""}};
    std::vector<FrameLog> logs;
    std::vector<std::vector<int16_t>> sounds;
    for (const Speed& speed : speeds) {
        const fs::path run =
            dir / (std::string("speed") + (speed.option[1] ? "half" : speed.option));
        fs::create_directories(run);
        Run("run", run,
            "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + (run / "disk.raw").string() + "'",
            std::string("--scale 1 --clock 0 --frames 60 --speed ") + speed.option + " --wav '" +
                (run / "mixer.wav").string() + "' -- moving");
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(ReadText(run / "status"), "0\n") << ReadText(run / "stderr.txt");
        // (A run at speed 4 may be over before the title is read.)
        if (std::string(speed.option) != "4") {
            EXPECT_EQ(Title(run, "start"), speed.title);
        }
        logs.push_back(ReadFrameLog(run / "frames.log"));
        sounds.push_back(ReadWavSamples(run / "mixer.wav"));
    }
    ASSERT_EQ(logs[1].frames.size(), 60u);
    for (size_t i = 1; i < logs[1].frames.size(); ++i) {
        EXPECT_NE(logs[1].frames[i].hash, logs[1].frames[i - 1].hash) << "frame " << i + 1;
    }
    EXPECT_FALSE(sounds[1].empty());
    for (size_t s : {0u, 2u}) {
        EXPECT_TRUE(logs[s].frames == logs[1].frames) << "speed " << speeds[s].option;
        EXPECT_TRUE(sounds[s] == sounds[1]) << "speed " << speeds[s].option;
        // Every frame shown carries the stamp of the frame the machine finished.
        for (const PresentLine& p : logs[s].presents) {
            ASSERT_GE(p.number, 1u);
            ASSERT_LE(p.number, logs[1].frames.size());
            EXPECT_EQ(p.time_ns, logs[1].frames[p.number - 1].time_ns);
        }
    }
}

// Alt+F held runs a paused machine, without sound; let go, the machine is paused again.
TEST_F(SdlWatch, FastForwardRunsAPausedMachineWithoutSoundAndPausesAgain) {
    const fs::path dir = Directory();
    Run("forward", dir,
        "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + (dir / "disk.raw").string() + "'",
        "--scale 1 --clock 0 --paused --wav '" + (dir / "mixer.wav").string() + "'");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(ReadText(dir / "status"), "0\n") << ReadText(dir / "stderr.txt");
    EXPECT_EQ(Title(dir, "before"), "SDL PROBE - paused");
    EXPECT_EQ(Title(dir, "forward"), "SDL PROBE - fast forward");
    EXPECT_EQ(Title(dir, "after"), "SDL PROBE - paused");
    const FrameLog before = ReadFrameLog(dir / "before.log");
    const FrameLog after = ReadFrameLog(dir / "after.log");
    const FrameLog later = ReadFrameLog(dir / "later.log");
    EXPECT_EQ(before.frames.size(), 1u);
    EXPECT_GT(after.frames.size(), before.frames.size() + 10) << "fast forward ran no frames";
    EXPECT_EQ(later.frames.size(), after.frames.size()) << "the machine ran on after Alt+F";
    std::vector<std::string> states;
    for (const ControlsLine& c : later.controls) states.push_back(c.state);
    EXPECT_EQ(states, (std::vector<std::string>{"stepping", "paused", "fast-forward", "paused"}));
    // The machine made its sound all along; the device played none of it.
    EXPECT_GT(WithoutSilence(ReadWavSamples(dir / "mixer.wav")).size(), 48000u / 10);
    EXPECT_TRUE(WithoutSilence(ReadRaw16(dir / "disk.raw")).empty());
}

// --paused starts paused on the first frame: the window shows it, F12 saves it, and closing the
// window powers the machine off as usual. (The first frame is the text screen, 720 x 400: too
// fine for the window capture's exact check, which the other window tests make.)
TEST_F(SdlWatch, StartsPausedOnTheFirstFrameAndClosingPowersOff) {
    const fs::path dir = Directory();
    Run("paused", dir,
        "SDL_AUDIODRIVER=no_such_driver KIT_SDL_DUMP_FRAME='" + (dir / "presented.png").string() +
            "'",
        "--scale 2 --clock 0 --paused");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(ReadText(dir / "status"), "0\n") << ReadText(dir / "stderr.txt");
    EXPECT_EQ(Title(dir, "paused"), "SDL PROBE - paused");
    const std::string out = ReadText(dir / "stdout.txt");
    EXPECT_NE(out.find("probe: start"), std::string::npos);
    EXPECT_EQ(out.find("probe: ready"), std::string::npos) << out;  // no second frame
    EXPECT_EQ(out.find("probe: end"), std::string::npos) << out;
    const FrameLog log = ReadFrameLog(dir / "frames.log");
    ASSERT_EQ(log.frames.size(), 1u);
    ASSERT_EQ(log.presents.size(), 1u);
    EXPECT_EQ(log.presents[0].number, 1u);

    // The first frame of a headless run of the same program is the one shown and saved.
    const pc::Frame expected = HeadlessFrame(dir, "--frames 1", "f1");
    ExpectOneScreenshotShowing(dir, expected);
    EXPECT_TRUE(LoadPng(dir / "presented.png").pixels == expected.pixels);
}

}  // namespace

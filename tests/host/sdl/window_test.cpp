// The interactive host in a real window: the probe program runs in a virtual X server; the
// window's contents are captured through the X server, keys are typed through it (xdotool), and
// the disk audio driver's output stands for the loudspeaker.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "host/common/image_io.h"
#include "tests/host/sdl/window_harness.h"

namespace {

using namespace window_test;

void RunSession(const std::string& mode, const fs::path& dir, const std::string& environment,
                const std::string& probe_options, bool close_at_end = true) {
    RunScript(WINDOW_SESSION_PATH, mode, dir, environment, probe_options, close_at_end);
}

// "Geometry: 1280x960" as xdotool prints it.
std::pair<int, int> Geometry(const fs::path& path) {
    std::smatch match;
    const std::string text = ReadText(path);
    if (!std::regex_search(text, match, std::regex("Geometry: (\\d+)x(\\d+)"))) return {0, 0};
    return {std::stoi(match[1]), std::stoi(match[2])};
}

// The renderer: the host's own choice (on this GPU-less server, SDL's software renderer with the
// host's one-pass scaling), or OpenGL with its two passes on the GPU (Mesa's software GL here).
class SdlWindowRenderer : public SdlWindow, public ::testing::WithParamInterface<std::string> {};

// One session of the probe: the picture, a resize, the keys, the host's shortcuts and the sound,
// against a headless run of the same program.
TEST_P(SdlWindowRenderer, ShowsTheHeadlessPictureTakesKeysAndPlaysTheMixersSound) {
    const std::string renderer = GetParam();
    const fs::path dir = Directory();
    RunSession("keys", dir,
               (renderer.empty() ? "" : "SDL_RENDER_DRIVER=" + renderer + " ") +
                   "KIT_SDL_STATS=1 KIT_SDL_DUMP_FRAME='" + (dir / "presented.png").string() +
                   "' SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + (dir / "disk.raw").string() + "'",
               "--scale 2 --clock 0 --wav '" + (dir / "mixer.wav").string() + "'");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(ReadText(dir / "status"), "0\n") << ReadText(dir / "stderr.txt");
    const std::string out = ReadText(dir / "stdout.txt");
    EXPECT_NE(out.find("probe: start"), std::string::npos);
    EXPECT_NE(out.find("probe: end"), std::string::npos) << out;
    // The window module brought SDL2; nothing recorded a video, so FFmpeg never came.
    EXPECT_NE(out.find("probe: libraries: SDL2 yes, FFmpeg no\nprobe: end"), std::string::npos)
        << out;

    // The headless picture of the same program, long after it was drawn.
    const pc::Frame expected = HeadlessFrame(dir, "--frames 30", "f30");

    // The window: 2 x 640 x 480, the frame that was presented last, and what the X server shows.
    EXPECT_EQ(Geometry(dir / "geometry.txt"), std::make_pair(1280, 960));
    const pc::Frame presented = LoadPng(dir / "presented.png");
    EXPECT_EQ(presented.width, expected.width);
    EXPECT_EQ(presented.height, expected.height);
    EXPECT_TRUE(presented.pixels == expected.pixels)
        << "the presented frame is not the headless frame";
    {
        SCOPED_TRACE("window at scale 2");
        ExpectWindowShows(LoadPng(dir / "window.png"), expected);
    }
    // Resized to 16:10, the window pillarboxes the picture.
    EXPECT_EQ(Geometry(dir / "geometry_wide.txt"), std::make_pair(2048, 1280));
    {
        SCOPED_TRACE("window resized to 2048x1280");
        ExpectWindowShows(LoadPng(dir / "window_wide.png"), expected);
    }
    // F12 wrote a screenshot named after the program.
    ExpectOneScreenshotShowing(dir, expected);

    // The keys as a PC keyboard sends them; F12 and Alt+Enter's Enter stay with the host.
    const std::vector<Arrival> arrivals = ScanCodes(out);
    const std::vector<int> expected_codes = {
        0x1e, 0x9e,                                      // a
        0xe0, 0x48, 0xe0, 0xc8,                          // grey Up
        0xe0, 0x1d, 0xe0, 0x9d,                          // right Ctrl
        0xe0, 0x38, 0xe0, 0xb8,                          // right Alt
        0xe0, 0x53, 0xe0, 0xd3,                          // grey Del
        0xe0, 0x47, 0xe0, 0xc7,                          // grey Home
        0xe0, 0x49, 0xe0, 0xc9,                          // grey PgUp
        0xe0, 0x2a, 0xe0, 0x37, 0xe0, 0xb7, 0xe0, 0xaa,  // Print Screen
        0xe1, 0x1d, 0x45, 0xe1, 0x9d, 0xc5,              // Pause
        0x1d, 0xe0, 0x46, 0xe0, 0xc6, 0x9d,              // Ctrl+Break
        0x3b, 0xbb,                                      // F1
        0x38, 0xb8,                                      // Alt of Alt+Enter
    };
    std::vector<int> codes;
    for (const Arrival& a : arrivals) codes.push_back(a.code);
    ASSERT_GE(codes.size(), expected_codes.size()) << out;
    EXPECT_EQ(std::vector<int>(codes.begin(), codes.begin() + expected_codes.size()),
              expected_codes);

    // b held for a second: the emulated keyboard repeats it, 500 ms after the press and then every
    // 91.7 ms; repeats of the host's own would come at its rate instead.
    std::vector<int> b_makes;
    size_t at = expected_codes.size();
    for (; at < arrivals.size() && arrivals[at].code == 0x30; ++at)
        b_makes.push_back(arrivals[at].ms);
    ASSERT_GE(b_makes.size(), 2u) << out;
    EXPECT_NEAR(b_makes[1] - b_makes[0], 500, 2);
    for (size_t i = 2; i < b_makes.size(); ++i) EXPECT_NEAR(b_makes[i] - b_makes[i - 1], 92, 2);
    ASSERT_LT(at + 2, arrivals.size() + 1) << out;
    const std::vector<int> tail = {0xb0, 0x01, 0x81};
    EXPECT_EQ(std::vector<int>(codes.begin() + static_cast<long>(at), codes.end()), tail);

    // The loudspeaker got exactly the mixer's samples, in order; the device may only have added
    // silence (before it started, after the end, and in an underrun).
    int rate_hz = 0;
    std::vector<int16_t> mixer;
    std::string error;
    ASSERT_TRUE(host::ReadWav((dir / "mixer.wav").string(), mixer, rate_hz, error)) << error;
    EXPECT_EQ(rate_hz, 48000);
    const std::vector<int16_t> device = ReadRaw16(dir / "disk.raw");
    EXPECT_GE(device.size(), mixer.size());
    EXPECT_TRUE(WithoutSilence(device) == WithoutSilence(mixer))
        << "the device played " << WithoutSilence(device).size()
        << " sounding samples, the mixer made " << WithoutSilence(mixer).size() << "; "
        << ReadText(dir / "stderr.txt");
}

INSTANTIATE_TEST_SUITE_P(Renderers, SdlWindowRenderer, ::testing::Values("", "opengl"),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                             return param.param.empty() ? std::string("HostsChoice") : param.param;
                         });

// Closing the window powers the machine off (status 0, the program does not reach its end); a
// host without an audio device runs silently after one line of warning.
TEST_F(SdlWindow, CloseEndsTheRunAndAMissingAudioDeviceOnlyWarns) {
    const fs::path dir = Directory();
    RunSession("close", dir, "SDL_AUDIODRIVER=no_such_driver", "--scale 1");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(ReadText(dir / "status"), "0\n");
    const std::string out = ReadText(dir / "stdout.txt");
    EXPECT_NE(out.find("probe: ready"), std::string::npos);
    EXPECT_EQ(out.find("probe: end"), std::string::npos) << out;
    EXPECT_EQ(Geometry(dir / "geometry.txt"), std::make_pair(640, 480));
    EXPECT_TRUE(std::regex_match(
        ReadText(dir / "stderr.txt"),
        std::regex("probe: no audio device \\([^\n]*\\); running without sound\n")))
        << ReadText(dir / "stderr.txt");
}

// A stop signal ends a window run as closing the window does, with every output written, and
// its status says which signal it was (128 + 15 for SIGTERM).
TEST_F(SdlWindow, AStopSignalEndsTheRunWithEveryOutputWritten) {
    const fs::path dir = Directory();
    RunSession("term", dir, "SDL_AUDIODRIVER=no_such_driver", "--scale 1 --wav run.wav");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(ReadText(dir / "status"), "143\n");
    std::vector<int16_t> samples;
    int rate_hz = 0;
    std::string error;
    EXPECT_TRUE(host::ReadWav((dir / "run.wav").string(), samples, rate_hz, error)) << error;
    EXPECT_FALSE(samples.empty());
}

// With its standard output closed, a window run never lets the connection to the display take
// descriptor 1 (the program's text would go into the display's protocol and the run would never
// end): the text is reported lost and the run ends with status 1.
TEST_F(SdlWindow, AClosedStandardOutputIsNeverTheDisplaysConnection) {
    const fs::path dir = Directory();
    RunSession("closed-output", dir, "SDL_AUDIODRIVER=no_such_driver", "--scale 1");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(ReadText(dir / "status"), "1\n") << ReadText(dir / "session.txt");
    EXPECT_NE(ReadText(dir / "stderr.txt").find("cannot write the text to standard output"),
              std::string::npos)
        << ReadText(dir / "stderr.txt");
}

// Ctrl+Q and Alt+F4 end a run at once, with its outputs written, as closing the window does:
// status 0, the program never reaches its end, the window does not stay (the session would
// wait for it in vain), and the Q or the F4 never reaches the program.
TEST_F(SdlWindow, CtrlQAndAltF4EndTheRunAtOnceWithEveryOutputWritten) {
    const struct {
        const char* mode;
        int key;  // its make code
    } cases[] = {{"ctrlq", 0x10}, {"altf4", 0x3e}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const fs::path dir = Directory();
        RunSession(c.mode, dir, "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null",
                   "--scale 1 --wav '" + (dir / "sound.wav").string() + "'",
                   /*close_at_end=*/false);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(ReadText(dir / "status"), "0\n") << ReadText(dir / "stderr.txt");
        const std::string out = ReadText(dir / "stdout.txt");
        EXPECT_EQ(out.find("probe: end"), std::string::npos) << out;
        for (const Arrival& a : ScanCodes(out)) EXPECT_NE(a.code, c.key) << out;
        EXPECT_EQ(ReadText(dir / "frames.log").find("ended"), std::string::npos);
        std::vector<int16_t> samples;
        int rate_hz = 0;
        std::string error;
        ASSERT_TRUE(host::ReadWav((dir / "sound.wav").string(), samples, rate_hz, error)) << error;
        EXPECT_GT(samples.size(), 0u);
        if (HasFailure()) return;
        fs::remove_all(dir);
    }
}

// When the program ends, the window stays on the screen it left, the text it wrote at the end
// included, titled with the exit status; Shift alone does not close it, F12 saves that screen,
// and a click closes it. A key waiting in the BIOS buffer is said in the title meanwhile.
TEST_F(SdlWindow, AfterTheEndTheWindowShowsTheLastScreenUntilAKeyOrAClick) {
    const fs::path dir = Directory();
    RunSession("end", dir,
               "KIT_SDL_DUMP_FRAME='" + (dir / "presented.png").string() +
                   "' SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null",
               "--scale 2 --clock 0", /*close_at_end=*/false);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(ReadText(dir / "status"), "0\n") << ReadText(dir / "stderr.txt");
    EXPECT_NE(ReadText(dir / "stdout.txt").find("probe: end"), std::string::npos);
    EXPECT_EQ(ReadText(dir / "title_waiting.txt"), "SDL PROBE - a key waits\n");
    EXPECT_EQ(ReadText(dir / "title_end.txt"),
              "SDL PROBE - ended, exit status 0 (a key or a click closes the window)\n");
    EXPECT_TRUE(std::regex_search(ReadText(dir / "frames.log"), std::regex("\nended 0 \\d+")));

    // The screen the program left: text mode with its last line, as a headless run of the same
    // program draws the display's state at its end.
    const pc::Frame expected = HeadlessFrame(dir, "--keys 1:a,2:Esc", "100");
    EXPECT_EQ(expected.width, 720) << "the text screen";
    const pc::Frame presented = LoadPng(dir / "presented.png");
    EXPECT_TRUE(presented.pixels == expected.pixels) << "the window shows another screen";
    ExpectOneScreenshotShowing(dir, expected);
    // And the X server shows it: its text is there to read, lit pixels on black.
    const pc::Frame window = LoadPng(dir / "window_end.png");
    int lit = 0;
    for (uint32_t p : window.pixels.Rgb()) lit += p != 0;
    EXPECT_GT(lit, 100);
}

// Without a display the host fails at once with one line that names --headless.
TEST(SdlHost, WithoutADisplayFailsAtOnceNamingHeadless) {
    const test_support::ScratchDir scratch;
    const fs::path& dir = scratch.Path();
    const std::string command =
        "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " PROBE_PATH " >'" +
        (dir / "stdout.txt").string() + "' 2>'" + (dir / "stderr.txt").string() + "'";
    const int status = std::system(command.c_str());
    const std::string out = ReadText(dir / "stdout.txt");
    const std::string err = ReadText(dir / "stderr.txt");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(out, "");  // the program never started
    EXPECT_TRUE(
        std::regex_match(err, std::regex("probe: no display is available [^\n]*--headless\n")))
        << err;
}

}  // namespace

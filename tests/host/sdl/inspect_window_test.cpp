// The window's key recording and inspector, with TAPESTRY in a virtual X server: keys typed
// with xdotool into a recording started with Alt+R replay headless to the same frames (their
// pictures at a dozen moments, hashed as the frame log hashes them) and the same sound; and a
// run with the inspector open beside the picture (Alt+I, its tabs picked with the mouse, closed
// and opened again) gives the machine's frames and sound bit for bit as one without it, with
// SDL's software renderer and with OpenGL (Mesa's llvmpipe).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/sdl/inspector/inspector_panel.h"
#include "tests/host/sdl/watch_harness.h"

namespace {

using namespace window_test;

// The frame log's fingerprint of a picture (sdl_host.cpp): FNV-1a over its size and its pixels,
// a 32-bit word at a time.
std::string PictureHash(const pc::Frame& frame) {
    uint64_t hash = 14695981039346656037ull;
    const auto mix = [&hash](uint64_t word) { hash = (hash ^ word) * 1099511628211ull; };
    mix(static_cast<uint64_t>(frame.width));
    mix(static_cast<uint64_t>(frame.height));
    for (const uint32_t pixel : frame.pixels.Rgb()) mix(pixel);
    char text[32];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

class SdlInspect : public SdlWindow {
protected:
    void Run(const std::string& mode, const fs::path& dir, const std::string& options,
             const std::string& environment = "") {
        RunScript(INSPECT_SESSION_PATH, mode, dir,
                  environment + " SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null", options);
        ASSERT_EQ(ReadText(dir / "status"), "0\n") << ReadText(dir / "stderr.txt");
    }
};

TEST_F(SdlInspect, AKeyRecordingReplaysHeadlessToTheSameFramesAndSound) {
    const fs::path dir = Directory();
    Run("recordkeys", dir, "--clock 0 --scale 1 --wav window.wav");
    const std::string err = ReadText(dir / "stderr.txt");
    EXPECT_NE(err.find("tapestry: recording the keys to tapestry-001.keys (Alt+R stops)\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("tapestry: recorded the keys to tapestry-001.keys: "), std::string::npos)
        << "the run's end stops the recording: " << err;
    const std::string keys = ReadText(dir / "tapestry-001.keys");
    for (const char* item : {":+Space\n", ":-Space\n", ":+Down\n", ":+Up\n", ":+x\n", ":+Shift\n",
                             ":+p\n", ":+Esc\n", ":+Alt\n", ":-Alt\n"}) {
        EXPECT_NE(keys.find(item), std::string::npos) << item << " in\n" << keys;
    }
    EXPECT_EQ(keys.find(":+r\n"), std::string::npos) << "Alt+R's R stays with the host";
    EXPECT_NE(keys.find("# replay: tapestry --clock 0 --keys @tapestry-001.keys\n"),
              std::string::npos)
        << keys;

    const FrameLog log = ReadFrameLog(dir / "frames.log");
    ASSERT_GT(log.frames.size(), 300u);
    // A dozen moments through the run: its start screen, the scroll both ways, the fade.
    std::vector<FrameLine> moments;
    for (size_t i = 1; i <= 12; ++i)
        moments.push_back(log.frames[(log.frames.size() - 2) * i / 12]);
    std::string shots;
    for (const FrameLine& f : moments) {
        shots += " --screenshot f" + std::to_string(f.number) + ":'" +
                 (dir / ("replay_" + std::to_string(f.number) + ".png")).string() + "'";
    }
    const std::string replay = "cd '" + dir.string() +
                               "' && " PROBE_PATH
                               " --headless --clock 0 --keys @tapestry-001.keys --wav replay.wav" +
                               shots + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(replay.c_str()), 0) << replay;
    for (const FrameLine& f : moments) {
        const pc::Frame shot = LoadPng(dir / ("replay_" + std::to_string(f.number) + ".png"));
        EXPECT_EQ(PictureHash(shot), f.hash) << "frame " << f.number;
    }
    const std::vector<int16_t> window = ReadWavSamples(dir / "window.wav");
    const std::vector<int16_t> headless = ReadWavSamples(dir / "replay.wav");
    EXPECT_GT(window.size(), 48'000u * 5);
    EXPECT_TRUE(window == headless) << window.size() << " and " << headless.size() << " samples";
}

// The options of both runs: the keys at their machine times (a script: typed keys would land at
// other moments in each run), the sound file, the window at scale 1.
constexpr char kScripted[] =
    "--clock 0 --scale 1 --keys 1:Space,2.5:Down,4:Up,5.5:Esc --wav run.wav";

TEST_F(SdlInspect, TheInspectorOpenChangesNothingTheMachineDoes) {
    const fs::path plain = Directory();
    Run("plain", plain, kScripted);
    const FrameLog without = ReadFrameLog(plain / "frames.log");
    const std::vector<int16_t> sound = ReadWavSamples(plain / "run.wav");
    ASSERT_GT(without.frames.size(), 400u);
    for (const char* renderer : {"software", "opengl"}) {
        const fs::path dir = Directory();
        Run("inspector", dir, std::string(kScripted) + " --paused",
            std::string("SDL_RENDER_DRIVER=") + renderer);
        const std::string err = ReadText(dir / "stderr.txt");
        if (!host::InspectorPanel::Available()) {
            EXPECT_NE(err.find("the inspector is not available in this build"), std::string::npos)
                << err;
        } else {
            EXPECT_NE(err.find("tapestry: the inspector is open (Alt+I closes it)\n"),
                      std::string::npos)
                << err;
            EXPECT_NE(err.find("tapestry: the inspector is closed\n"), std::string::npos) << err;
            // The window grew by the panel, which shows the frame that the step ran to.
            const pc::Frame window = LoadPng(dir / "window.png");
            EXPECT_EQ(window.width, 640 + 440) << renderer;
            EXPECT_EQ(window.height, 480) << renderer;
            int lit = 0;
            for (int y = 100; y < window.height; ++y) {
                for (int x = 650; x < window.width; ++x) lit += (window.At(x, y) & 0xe0e0e0) != 0;
            }
            EXPECT_GT(lit, 1000) << renderer << ": the panel draws";
        }
        const FrameLog with = ReadFrameLog(dir / "frames.log");
        EXPECT_TRUE(with.frames == without.frames) << renderer << ": " << with.frames.size()
                                                   << " and " << without.frames.size() << " frames";
        EXPECT_TRUE(ReadWavSamples(dir / "run.wav") == sound) << renderer;
    }
}

}  // namespace

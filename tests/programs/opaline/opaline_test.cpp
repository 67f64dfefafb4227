// Opaline end to end on a headless machine, retrace by retrace: the greeting, the black screen
// and the picture appearing at once, the banner and the floor in the DAC and on the screen
// frame by frame through the banner's wrap, the keys, the title stretch, the fade and the end;
// with an EGA and with a heap too small for the picture.
#include "programs/opaline/opaline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc/vga/vga.h"
#include "platform/platform.h"
#include "programs/opaline/program_info.h"
#include "tests/programs/opaline/opaline_model.h"
#include "tests/programs/program_run.h"

namespace {

namespace op = programs::opaline;
using opaline_test::ExpectedScreen;
using opaline_test::Mismatches;
using opaline_test::Palette;
using opaline_test::PaletteAfterFrame;
using program_test::kSpace;
using program_test::ProgramRun;

constexpr const char* kGreeting = "ZEPHYRIA presents the 1st hardware graphics intro: Opaline!!!\n";
constexpr double kTickNs = 65536.0 / 1193180 * 1e9;

std::string WithoutCr(std::string text) {
    std::erase(text, '\r');
    return text;
}

Palette Dac(ProgramRun& run) {
    Palette p{};
    for (int e = 0; e < 256; ++e) p[static_cast<size_t>(e)] = run.DacEntry(e);
    return p;
}

// The entries first to last of a palette.
std::vector<std::array<uint8_t, 3>> Entries(const Palette& p, int first, int last) {
    return {p.begin() + first, p.begin() + last + 1};
}

uint8_t PicMask(ProgramRun& run) { return run.Machine().Ports().Read(0x21); }

class OpalineTest : public ::testing::Test {
protected:
    OpalineTest()
        : m_picture(opaline_test::DrawnPicture()),
          m_pixels(m_picture.begin(), m_picture.begin() + op::kPixelBytes),
          m_stored(opaline_test::StoredPalette(m_picture)) {}

    void SetUp() override { ASSERT_EQ(m_picture.size(), op::kPictureBytes); }

    static pc::MachineConfig Config() {
        return program_test::ProgramConfig(op::kProgramInfo, false);
    }

    std::vector<uint8_t> m_picture;
    std::vector<uint8_t> m_pixels;
    Palette m_stored;
};

TEST_F(OpalineTest, GreetsThenShowsABlackScreenThenThePictureAtOnce) {
    ProgramRun run(op::kProgramInfo, Config());
    const Palette start = PaletteAfterFrame(m_stored, 0);  // entries 1 to 235 and 255 black
    const std::vector<uint32_t> picture = ExpectedScreen(m_pixels, start, 1);
    const std::vector<uint32_t> black(320 * 400, 0);
    std::optional<pc::TimeNs> mode13_at, picture_at, loop_at;
    std::string screen_row;
    int black_frames = 0, frames_not_black = 0, picture_frames = 0, frames_not_picture = 0;
    uint8_t mask_in_loop = 0;
    const int status = run.Run([&](ProgramRun& r, const pc::Frame& frame) {
        if (frame.number == 30) screen_row = r.TextScreenRow(0);
        // The mode check's own switch to mode 13h lasts only until the text mode's, before the
        // first frames.
        if (!mode13_at && frame.number > 5 && r.VideoMode() == 0x13) {
            mode13_at = frame.time_ns;
            return;  // this frame was scanned partly in text mode
        }
        if (!mode13_at) return;
        if (!picture_at && Dac(r) != start) {
            ++black_frames;
            frames_not_black += Mismatches(frame, black) != 0;
            return;
        }
        // From the retrace after the palette's upload on, every frame shows the whole picture.
        if (!picture_at) picture_at = frame.time_ns;
        ++picture_frames;
        frames_not_picture += Dac(r) != start || Mismatches(frame, picture) != 0;
        if (op::BannerColumn == 1) {
            loop_at = frame.time_ns;
            mask_in_loop = PicMask(r);
            r.Stop();
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(WithoutCr(run.Text()), kGreeting);
    EXPECT_EQ(screen_row.substr(0, 61), std::string(kGreeting).substr(0, 61));
    ASSERT_TRUE(mode13_at && picture_at && loop_at);
    // The greeting stays 35 to 36 ticks, the black screen 17 to 18 ticks and a retrace, the
    // picture with its dark display 17 to 18 ticks before the first frame.
    const pc::TimeNs retrace_ns = 15 * pc::kNsPerMs;
    EXPECT_GT(*mode13_at, 35 * kTickNs);
    EXPECT_LT(*mode13_at, 36 * kTickNs + retrace_ns);
    EXPECT_GT(*picture_at - *mode13_at, 17 * kTickNs);
    EXPECT_LT(*picture_at - *mode13_at, 18 * kTickNs + 2 * retrace_ns);
    EXPECT_GT(*loop_at - *picture_at, 17 * kTickNs - retrace_ns);
    EXPECT_LT(*loop_at - *picture_at, 18 * kTickNs + retrace_ns);
    EXPECT_GT(black_frames, 60);
    EXPECT_EQ(frames_not_black, 0);
    EXPECT_GT(picture_frames, 60);
    EXPECT_EQ(frames_not_picture, 0);
    EXPECT_EQ(mask_in_loop, 0x5c);
}

// Follows the frame loop: each frame of the loop has two retraces. At the first (the banner
// column has just moved on to frame k's) the DAC holds frame k - 1 whole; at the second the
// dot display and entries 236 to 240 of frame k, the floor still of frame k - 1.
class LoopFollower {
public:
    explicit LoopFollower(const Palette& stored) : m_stored(stored) {}

    // Returns the palette the DAC must hold now, or nothing outside the loop.
    std::optional<Palette> Expected(uint16_t column) {
        if (column == 0) return std::nullopt;
        if (column != m_column) {
            m_column = column;
            ++m_frame;
            m_second = false;
            return PaletteAfterFrame(m_stored, m_frame - 1);
        }
        m_second = true;
        Palette p = PaletteAfterFrame(m_stored, m_frame - 1);
        const Palette now = PaletteAfterFrame(m_stored, m_frame);
        std::copy(now.begin() + 1, now.begin() + 241, p.begin() + 1);
        return p;
    }
    long Frame() const { return m_frame; }
    bool Second() const { return m_second; }

private:
    const Palette& m_stored;
    uint16_t m_column = 0;
    long m_frame = 0;
    bool m_second = false;
};

TEST_F(OpalineTest, BannerAndFloorFollowTheirTablesThroughTheWrap) {
    ProgramRun run(op::kProgramInfo, Config(), ProgramRun::Sound::kNotMixed);
    run.SetWantsPictures(false);
    LoopFollower loop(m_stored);
    const long frames = op::kBannerColumns + 60;
    std::vector<uint16_t> columns;
    int wrong = 0;
    std::string first_wrong;
    std::vector<std::array<uint8_t, 3>> entering_first, leaving_47, floor_3;
    const int status = run.Run([&](ProgramRun& r, const pc::Frame&) {
        const std::optional<Palette> expected = loop.Expected(op::BannerColumn);
        if (!expected) return;
        const Palette dac = Dac(r);
        if (dac != *expected && wrong++ == 0) {
            first_wrong = "frame " + std::to_string(loop.Frame()) +
                          (loop.Second() ? ", second retrace" : ", first retrace");
        }
        if (loop.Second()) {
            if (loop.Frame() == 1) entering_first = Entries(dac, 231, 235);
            if (loop.Frame() == 47) leaving_47 = Entries(dac, 1, 5);
        } else {
            columns.push_back(op::BannerColumn);
            if (loop.Frame() == 4) floor_3 = Entries(dac, 248, 253);
        }
        if (loop.Frame() == frames && loop.Second()) r.Stop();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(wrong, 0) << "the DAC first differs at " << first_wrong;

    // The banner's first column lights display column 46 in the first frame and reaches
    // column 0 in the 47th.
    std::vector<std::array<uint8_t, 3>> first_column;
    ASSERT_NE(op::BannerColumns[0], 0);
    for (int i = 0; i < op::kDotRows; ++i) {
        first_column.push_back((op::BannerColumns[0] >> i & 1)
                                   ? op::LightColors[static_cast<size_t>(i)]
                                   : std::array<uint8_t, 3>{});
    }
    EXPECT_EQ(entering_first, first_column);
    EXPECT_EQ(leaving_47, first_column);
    // Three frames have turned the floor by three: entry 248 shows the colour stored in 251.
    EXPECT_EQ(floor_3,
              (std::vector<std::array<uint8_t, 3>>{m_stored[251], m_stored[252], m_stored[253],
                                                   m_stored[248], m_stored[249], m_stored[250]}));
    // Columns 1, 2, ... 3067, then 1 again.
    ASSERT_EQ(columns.size(), static_cast<size_t>(frames));
    for (size_t k = 0; k < columns.size(); ++k) {
        ASSERT_EQ(columns[k], k % op::kBannerColumns + 1) << "frame " << k + 1;
    }
}

// The screen during the first frames of the loop: the picture through the palette of the
// moment, the banner coming in on the strip and on the half disc.
TEST_F(OpalineTest, TheScreenShowsThePictureThroughEachFramesPalette) {
    ProgramRun run(op::kProgramInfo, Config(), ProgramRun::Sound::kNotMixed);
    LoopFollower loop(m_stored);
    int checked = 0, wrong = 0;
    const int status = run.Run([&](ProgramRun& r, const pc::Frame& frame) {
        const std::optional<Palette> expected = loop.Expected(op::BannerColumn);
        if (!expected) return;
        // The frame that ends at a retrace was scanned with what the DAC holds at it.
        const int mismatches = Mismatches(frame, ExpectedScreen(m_pixels, *expected, 1));
        ++checked;
        if (mismatches != 0 && wrong++ == 0) {
            ADD_FAILURE() << mismatches << " pixels differ at frame " << loop.Frame();
        }
        if (loop.Frame() == 120) r.Stop();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(checked, 239);
    EXPECT_EQ(wrong, 0);
}

TEST_F(OpalineTest, AKeyBeforeTheLoopIsDiscarded) {
    ProgramRun run(op::kProgramInfo, Config(), ProgramRun::Sound::kNotMixed);
    run.SetWantsPictures(false);
    bool tapped_on_picture = false;
    const int status = run.Run([&](ProgramRun& r, const pc::Frame& frame) {
        // One key during the greeting, one while the picture waits with its display dark.
        if (frame.number == 20) r.Tap(kSpace);
        if (!tapped_on_picture && r.VideoMode() == 0x13 && r.DacEntry(254) == m_stored[254]) {
            tapped_on_picture = true;
            r.Tap(kSpace);
        }
        if (op::BannerColumn == 200) r.Stop();
    });
    EXPECT_EQ(status, 0);  // stopped by the test: the loop was still running
    EXPECT_TRUE(tapped_on_picture);
    EXPECT_EQ(op::BannerColumn, 200);
}

TEST_F(OpalineTest, AKeyInTheFirstFrameEndsTheLoopAfterIt) {
    ProgramRun run(op::kProgramInfo, Config(), ProgramRun::Sound::kNotMixed);
    run.SetWantsPictures(false);
    bool tapped = false;
    const int status = run.Run([&](ProgramRun& r, const pc::Frame&) {
        if (!tapped && op::BannerColumn == 1) {
            tapped = true;
            r.Tap(kSpace);
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(op::BannerColumn, 1);
    EXPECT_EQ(run.VideoMode(), 3);
}

// From the key to the end: the title band alone, stretched step by step, 999 ms at nine scan
// lines a row, the fade over 128 retraces, text mode, the key still waiting, the mask 00h.
TEST_F(OpalineTest, EndsWithTheTitleStretchTheFadeAndTextMode) {
    ProgramRun run(op::kProgramInfo, Config(), ProgramRun::Sound::kNotMixed);
    constexpr long kKeyFrame = 100;
    LoopFollower loop(m_stored);
    const Palette last = PaletteAfterFrame(m_stored, kKeyFrame);
    enum class Phase { kLoop, kStretch, kFade } phase = Phase::kLoop;
    int after_loop = 0;        // retraces since the loop's last one
    std::vector<int> heights;  // the stretch: each frame's v, while the mask is 5Ch
    std::vector<int> stretch_mismatches;
    int fade_retraces = 0, fade_wrong = 0, fade_screen_wrong = 0;
    std::optional<pc::TimeNs> v8_at, mask_off_at;
    const int status = run.Run([&](ProgramRun& r, const pc::Frame& frame) {
        if (phase == Phase::kLoop) {
            loop.Expected(op::BannerColumn);
            if (loop.Frame() == kKeyFrame && !loop.Second()) r.Tap(kSpace);
            if (loop.Frame() == kKeyFrame && loop.Second()) phase = Phase::kStretch;
            return;
        }
        ++after_loop;
        const int v = r.CrtcRegister(0x09) & 0x1f;
        if (phase == Phase::kStretch && PicMask(r) == 0x00) {
            phase = Phase::kFade;
            mask_off_at = frame.time_ns;
        }
        if (phase == Phase::kStretch) {
            // The first retrace after the loop is the one before the clearing of rows 36 on.
            if (after_loop == 1) return;
            heights.push_back(v);
            if (v == 8 && !v8_at) v8_at = frame.time_ns;
            stretch_mismatches.push_back(Mismatches(frame, ExpectedScreen(m_pixels, last, v, 36)));
            return;
        }
        if (phase == Phase::kFade) {
            // The j-th retrace of the fade: the low half of the palette has had j / 2 steps,
            // the high half (j - 1) / 2.
            const int j = ++fade_retraces;
            Palette expected = last;
            for (size_t e = 0; e < 256; ++e) {
                const int steps = e < 128 ? j / 2 : (j - 1) / 2;
                for (uint8_t& c : expected[e]) c = static_cast<uint8_t>(std::max(0, c - steps));
            }
            fade_wrong += Dac(r) != expected;
            fade_screen_wrong += Mismatches(frame, ExpectedScreen(m_pixels, expected, 8, 36)) != 0;
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(op::BannerColumn, kKeyFrame);

    // v = 1 for the clearing's two retraces and the two before the first write, then each
    // step for two retraces, then v = 8 until the fade.
    ASSERT_GE(heights.size(), 20u);
    const std::vector<int> steps(heights.begin(), heights.begin() + 16);
    EXPECT_EQ(steps, (std::vector<int>{1, 1, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7}));
    EXPECT_TRUE(std::all_of(heights.begin() + 16, heights.end(), [](int v) { return v == 8; }));
    EXPECT_EQ(std::count(stretch_mismatches.begin(), stretch_mismatches.end(), 0),
              static_cast<long>(stretch_mismatches.size()))
        << "first frames' mismatches: " << stretch_mismatches[0] << ", " << stretch_mismatches[1];
    // 999 ms at v = 8 before the mask is opened: the write follows the last SetMaxScanLine by
    // the wait and comes before the next retrace.
    ASSERT_TRUE(v8_at && mask_off_at);
    EXPECT_GT(*mask_off_at - *v8_at, 999 * pc::kNsPerMs - 15 * pc::kNsPerMs);
    EXPECT_LT(*mask_off_at - *v8_at, 999 * pc::kNsPerMs + 15 * pc::kNsPerMs);

    // The program ends right after the fade: these are all the fade's retraces.
    EXPECT_EQ(fade_retraces, 128);
    EXPECT_EQ(fade_wrong, 0);
    EXPECT_EQ(fade_screen_wrong, 0);

    EXPECT_EQ(run.VideoMode(), 3);
    EXPECT_EQ(PicMask(run), 0x00);
    EXPECT_EQ(platform::DosInputStatus(), 0xff);  // the key is still in the buffer
    EXPECT_EQ(WithoutCr(run.Text()), kGreeting);
}

TEST_F(OpalineTest, WithAnEgaPrintsTheMessageAndRunsAllTheSame) {
    pc::MachineConfig config = Config();
    config.display = pc::DisplayAdapter::kEga;
    ProgramRun run(op::kProgramInfo, config, ProgramRun::Sound::kNotMixed);
    run.SetWantsPictures(false);
    bool tapped = false;
    const int status = run.Run([&](ProgramRun& r, const pc::Frame&) {
        if (!tapped && op::BannerColumn == 50) {
            tapped = true;
            r.Tap(kSpace);
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(tapped);
    EXPECT_EQ(WithoutCr(run.Text()), std::string("Mode VGA non disponible!\n") + kGreeting);
    EXPECT_EQ(op::BannerColumn, 50);
    EXPECT_EQ(run.VideoMode(), 3);
    EXPECT_EQ(PicMask(run), 0x00);
}

TEST_F(OpalineTest, WithoutRoomForThePictureEndsWith203InTextMode) {
    pc::MachineConfig config = Config();
    config.heap_bytes = 60000;
    ProgramRun run(op::kProgramInfo, config, ProgramRun::Sound::kNotMixed);
    const uint8_t mask_before = PicMask(run);
    const int status = run.Run();
    EXPECT_EQ(status, 203);
    EXPECT_EQ(WithoutCr(run.Text()),
              std::string(kGreeting) + "Runtime error 203: out of memory (heap overflow)\n");
    EXPECT_EQ(run.VideoMode(), 3);
    EXPECT_NE(run.TextScreen().find("out of memory"), std::string::npos);
    EXPECT_EQ(PicMask(run), mask_before);
    EXPECT_EQ(op::BannerColumn, 0);
}

}  // namespace

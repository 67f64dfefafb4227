// TAPESTRY end to end on a headless machine: the start-up screen, the scroll through the whole
// text and back, the keys, the stars and bars over the text, the fade and the exit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>

#include "kit/sound/sound_blaster.h"
#include "kit/sound/timer_player.h"
#include "platform/pc/firmware/bios_data.h"
#include "platform/pc/vga/vga.h"
#include "tests/platform/vga/vga_test_util.h"
#include "tests/programs/tapestry/tapestry_harness.h"
#include "tests/support/scratch.h"

namespace {

using namespace tapestry_test;
namespace tap = programs::tapestry;
using pc::BusEvent;

std::string WithoutCr(std::string text) {
    std::erase(text, '\r');
    return text;
}

std::string StartScreen(bool ems) {
    std::string text =
        "TAPESTRY  par  Zephyria.\n"
        "------------------------\n"
        "Curseur Haut: défilement haut\n"
        "Curseur Bas.: défilement bas \n"
        "Autre touche: stabiliser     \n"
        "Escape......: terminer       \n";
    if (ems)
        text +=
            "\nPour un fonctionnement optimal, veuillez\n   enlever le pilote  de mémoire EMS!\n";
    return text + "\nAppuyer sur une touche pour démarrer...\n";
}

class StartScreenTest : public testing::TestWithParam<bool> {};

TEST_P(StartScreenTest, ShowsTheKeysThenWaitsForAKey) {
    const bool ems = GetParam();
    TapestryRun run(Tapestry(), TapestryConfig(false, ems));
    std::optional<uint64_t> started;
    const int status = run.Run([&](TapestryRun& r, const pc::Frame& frame) {
        if (frame.number == 20) {
            // Still waiting in text mode: no key yet.
            EXPECT_EQ(r.VideoMode(), 3);
            EXPECT_EQ(WithoutCr(r.Text()), StartScreen(ems));
            r.Tap(kEsc);  // any key starts; Escape too, and is discarded
        }
        if (!started && tap::ScrollRow > 0) started = frame.number;
        if (started && frame.number == *started + 10) r.Stop();
    });
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(started) << "the scroller did not start";
    EXPECT_EQ(tap::ScrollRow, 11);  // the Escape of the start-up wait did not end the loop
    EXPECT_EQ(WithoutCr(run.Text()), StartScreen(ems));
}

INSTANTIATE_TEST_SUITE_P(Ems, StartScreenTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) {
                             return p.param ? "WithEms" : "WithoutEms";
                         });

TEST(Tapestry, StopsWithAMessageWithoutAVga) {
    pc::MachineConfig config = TapestryConfig(false);
    config.display = pc::DisplayAdapter::kEga;
    TapestryRun run(Tapestry(), config);
    if (!run.HasVga()) GTEST_SKIP() << "needs the VGA's video BIOS to report the display";
    const platform::FarPtr timer_vector = run.Machine().ReadVector(8);
    const int status = run.Run([](TapestryRun& r, const pc::Frame& frame) {
        if (frame.number == 5) r.Tap(kSpace);
        if (frame.number == 200) r.Stop();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(WithoutCr(run.Text()), StartScreen(false) + "Carte VGA non détectée!\n");
    EXPECT_EQ(run.VideoMode(), 3);
    EXPECT_EQ(run.Machine().ReadVector(8), timer_vector);
}

// The window of 480 rows from display_row must hold the scroller's rows, with the stars and the
// bars exclusive-ored in where the program drew them last (in the frame before: at ScrollRow
// plus their offset plus ScrollDelta, as the erase will find them).
void ExpectWindow(TapestryRun& run, int display_row, const std::string& where) {
    const std::vector<uint8_t> font = ReadBinFile("TAPESTRY.F14");
    ASSERT_EQ(font.size(), 3584u);
    const auto planes = run.Planes();
    const int drawn_at = tap::ScrollRow + tap::ScrollDelta;
    std::map<std::pair<int, int>, uint8_t> overlay;  // (row, x) -> colour
    for (const tap::Star& star : tap::StarField) {
        overlay[{drawn_at + star.y, star.x}] ^= tap::StarColours[static_cast<size_t>(star.speed)];
    }
    for (int i = 1; i <= 5; ++i) {
        const int row = drawn_at + 450 + tap::LevelRing[static_cast<size_t>(i - 1)] / 10;
        overlay[{row, 340 + 2 * i}] ^= 14;
        overlay[{row, 341 + 2 * i}] ^= 14;
    }
    int mismatches = 0;
    std::ostringstream first;
    for (int h = 0; h < 480; ++h) {
        const int row = display_row + h;
        for (int x = 0; x < 360; ++x) {
            uint8_t expected = TextPixel(font, row, x);
            if (auto it = overlay.find({row, x}); it != overlay.end()) expected ^= it->second;
            const uint8_t actual =
                planes[static_cast<size_t>(x & 3)][static_cast<uint16_t>(90 * row + x / 4)];
            if (actual != expected && ++mismatches <= 5) {
                first << " (" << x << "," << row << "): " << int{actual} << " not "
                      << int{expected};
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << where << ", window from row " << display_row << ":" << first.str();
}

// One run through the whole text and back: the text rises one row a frame from an empty
// screen to the end, goes back up to the top under the up arrow (with a short reversal on the
// way), then one down step shows the blank row 478, and Escape fades out and ends.
TEST(Tapestry, ScrollsThroughTheWholeTextAndBack) {
    TapestryRun run(Tapestry(), TapestryConfig(false));
    const platform::FarPtr timer_vector = run.Machine().ReadVector(8);
    enum class Phase {
        kWaiting,
        kDown,
        kUp,
        kReversed,
        kUpAgain,
        kTop,
        kLastDown,
        kFading
    } phase = Phase::kWaiting;
    struct Step {
        uint16_t row;
        int16_t delta;
        uint16_t display_start;  // what the CRTC holds
        Phase phase;
    };
    std::vector<Step> steps;
    int frames_in_phase = 0;
    int display_row = 0;
    bool vga = false;
    std::optional<size_t> escape_step;
    auto next = [&](Phase p) {
        phase = p;
        frames_in_phase = 0;
    };
    const int status = run.Run([&](TapestryRun& r, const pc::Frame& frame) {
        if (phase == Phase::kWaiting) {
            if (frame.number == 3) r.Tap(kSpace);
            if (tap::ScrollRow == 0) return;
            vga = r.HasVga();
            next(Phase::kDown);
        }
        if (phase == Phase::kFading) return;
        ++frames_in_phase;
        // The display lags the scroll position by one row in the direction of the step.
        if (tap::ScrollDelta != 0) display_row = tap::ScrollRow + tap::ScrollDelta;
        steps.push_back(
            {tap::ScrollRow, tap::ScrollDelta, vga ? r.DisplayStart() : uint16_t{0}, phase});
        const bool check = vga;
        switch (phase) {
            case Phase::kDown:
                if (check && (tap::ScrollRow == 1 || tap::ScrollRow == 2400))
                    ExpectWindow(r, display_row, "down");
                if (tap::ScrollRow == tap::kLastScrollRow && frames_in_phase > 4801 + 3) {
                    if (check) ExpectWindow(r, display_row, "at the end");
                    r.Tap(kUp);
                    next(Phase::kUp);
                }
                break;
            case Phase::kUp:
                if (tap::ScrollRow == 3000) {
                    r.Tap(kDown);
                    next(Phase::kReversed);
                }
                break;
            case Phase::kReversed:
                if (frames_in_phase == 8) {
                    r.Tap(kUp);
                    next(Phase::kUpAgain);
                }
                break;
            case Phase::kUpAgain:
                if (check && tap::ScrollRow == 2400) ExpectWindow(r, display_row, "up");
                if (tap::ScrollRow == tap::kFirstScrollRow) next(Phase::kTop);
                break;
            case Phase::kTop:
                if (frames_in_phase == 4) {
                    if (check) ExpectWindow(r, display_row, "at the top");
                    r.Tap(kDown);
                    next(Phase::kLastDown);
                }
                break;
            case Phase::kLastDown:
                if (tap::ScrollRow == 479) {
                    if (check) ExpectWindow(r, display_row, "one row down from the top");
                    r.Tap(kEsc);
                    r.Machine().EnableTrace(true, false);
                    escape_step = steps.size();
                    next(Phase::kFading);
                }
                break;
            case Phase::kWaiting:
            case Phase::kFading:
                break;
        }
    });
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(escape_step);

    // Every frame of the loop moves by one row or holds, as the keys say, and the display start
    // lags the scroll position by one row in the direction of the step.
    int expected_display = 0;
    uint16_t previous_row = 0;
    int reversal_zero_frames = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        const int moved = static_cast<int>(s.row) - previous_row;
        EXPECT_EQ(moved, -s.delta) << "frame " << i;
        if (s.phase == Phase::kDown) {
            EXPECT_EQ(s.row, std::min<size_t>(i + 1, tap::kLastScrollRow)) << i;
        }
        if (s.phase == Phase::kReversed && s.delta == 0) ++reversal_zero_frames;
        if (s.delta != 0) expected_display = s.row + s.delta;
        if (vga) {
            EXPECT_EQ(s.display_start, static_cast<uint16_t>(90 * expected_display))
                << "frame " << i;
        }
        previous_row = s.row;
    }
    EXPECT_EQ(steps.front().row, 1);
    // The down arrow gives one frame in the "other" state (its 0 code), then down steps.
    EXPECT_EQ(reversal_zero_frames, 1);

    // Escape: the palette read, then 64 fade steps two retraces apart, the player stopped, text
    // mode.
    const std::vector<BusEvent>& trace = run.Machine().Trace();
    std::optional<pc::TimeNs> palette_read;
    pc::TimeNs last_dac_write = 0;
    int dac_index_writes = 0;
    int fade_steps = 0;
    std::vector<uint32_t> dac_data;
    pc::TimeNs timer_restored = 0;
    for (const BusEvent& e : trace) {
        if (e.kind != BusEvent::Kind::kPortWrite) continue;
        if (e.address == 0x3c7 && e.value == 0 && !palette_read) palette_read = e.time_ns;
        if (e.address == 0x3c8) {
            ++dac_index_writes;
            if (e.value == 1) ++fade_steps;
            last_dac_write = e.time_ns;
        }
        if (e.address == 0x3c9) dac_data.push_back(e.value);
        if (e.address == 0x43 && e.value == 0x36) timer_restored = e.time_ns;
    }
    ASSERT_TRUE(palette_read);
    EXPECT_EQ(fade_steps, 64);
    EXPECT_EQ(dac_index_writes, 64 * 255);
    ASSERT_GE(dac_data.size(), 765u);
    if (vga) {  // the stand-in's DAC reads FFh, which 64 steps do not bring to 0
        for (size_t i = dac_data.size() - 765; i < dac_data.size(); ++i) EXPECT_EQ(dac_data[i], 0u);
    }
    int fade_retraces = 0;
    for (const pc::TimeNs t : run.FrameTimes())
        fade_retraces += t > *palette_read && t <= last_dac_write;
    EXPECT_EQ(fade_retraces, 128);
    EXPECT_GT(timer_restored, last_dac_write);

    EXPECT_EQ(run.VideoMode(), 3);
    EXPECT_EQ(run.Machine().ReadVector(8), timer_vector);
    const uint16_t ticks = platform::PeekW(0x40, 0x6c);
    run.Machine().RunUntil(run.Machine().Now() + pc::kNsPerSecond);
    const int advanced = static_cast<uint16_t>(platform::PeekW(0x40, 0x6c) - ticks);
    EXPECT_GE(advanced, 18);
    EXPECT_LE(advanced, 19);
    if (!vga) GTEST_SKIP() << "needs the VGA for the display start and the video memory";
}

// Lower-case letters stop the scroll; upper-case P and H act as the arrows.
TEST(Tapestry, LettersPAndHScrollOnlyInUpperCase) {
    TapestryRun run(Tapestry(), TapestryConfig(false));
    std::vector<int16_t> deltas;
    bool started = false;
    const int status = run.Run([&](TapestryRun& r, const pc::Frame& frame) {
        if (frame.number == 3) r.Tap(kSpace);
        if (!started && tap::ScrollRow == 0) return;
        started = true;
        deltas.push_back(tap::ScrollDelta);
        const size_t n = deltas.size();
        if (n == 600) r.Tap(kP);          // 'p': stop
        if (n == 620) r.Tap(kH, kShift);  // 'H': up
        if (n == 640) r.Tap(kH);          // 'h': stop
        if (n == 660) r.Tap(kP, kShift);  // 'P': down
        if (n == 680) r.Tap(kEsc);
    });
    EXPECT_EQ(status, 0);
    ASSERT_GT(deltas.size(), 690u);
    auto at = [&deltas](size_t frame) { return deltas[frame - 1]; };
    EXPECT_EQ(at(599), -1);
    EXPECT_EQ(at(615), 0);
    EXPECT_EQ(at(635), 1);
    EXPECT_EQ(at(655), 0);
    EXPECT_EQ(at(675), -1);
}

// A break in the loop (Ctrl-C, or Ctrl-Break through the BIOS) runs the whole exit: fade,
// player stopped, vectors back, text mode. At the start-up prompt it ends the program there.
struct BreakCase {
    const char* name;
    bool ctrl_break;
    bool in_loop;
};

void PrintTo(const BreakCase& c, std::ostream* out) { *out << c.name; }

class BreakTest : public testing::TestWithParam<BreakCase> {};

TEST_P(BreakTest, EndsThroughTheExitSequence) {
    const BreakCase& c = GetParam();
    TapestryRun run(Tapestry(), TapestryConfig(false));
    const platform::FarPtr timer_vector = run.Machine().ReadVector(8);
    const platform::FarPtr break_vector = run.Machine().ReadVector(0x23);
    int frames = 0;
    auto press_break = [&c](TapestryRun& r) {
        r.Machine().EnableTrace(true, false);
        if (c.ctrl_break) {
            r.Machine().Keyboard().PressSpecial(pc::SpecialKey::kCtrlBreak);
            r.Machine().Keyboard().ReleaseSpecial(pc::SpecialKey::kCtrlBreak);
        } else {
            r.Tap(kC, kCtrl);
        }
    };
    const int status = run.Run([&](TapestryRun& r, const pc::Frame& frame) {
        if (!c.in_loop) {
            if (frame.number == 3) press_break(r);
            if (frame.number == 300) r.Stop();
            return;
        }
        if (frame.number == 3) r.Tap(kSpace);
        if (tap::ScrollRow != 0 && ++frames == 50) press_break(r);
    });
    EXPECT_EQ(status, 0);
    int fade_steps = 0;
    for (const BusEvent& e : run.Machine().Trace()) {
        fade_steps += e.kind == BusEvent::Kind::kPortWrite && e.address == 0x3c8 && e.value == 1;
    }
    EXPECT_EQ(fade_steps, c.in_loop ? 64 : 0);
    if (c.in_loop) {
        EXPECT_EQ(tap::ScrollRow, 51);
    }
    EXPECT_EQ(WithoutCr(run.Text()), StartScreen(false) + "^C\n");
    EXPECT_EQ(run.VideoMode(), 3);
    EXPECT_EQ(run.Machine().ReadVector(8), timer_vector);
    EXPECT_EQ(run.Machine().ReadVector(0x23), break_vector);
}

INSTANTIATE_TEST_SUITE_P(Keys, BreakTest,
                         testing::Values(BreakCase{"CtrlCInTheLoop", false, true},
                                         BreakCase{"CtrlBreakInTheLoop", true, true},
                                         BreakCase{"CtrlCAtThePrompt", false, false},
                                         BreakCase{"CtrlBreakAtThePrompt", true, false}),
                         [](const testing::TestParamInfo<BreakCase>& p) { return p.param.name; });

// The stars drift right at their speed and wrap; the bars take the last sample byte one by one.
TEST(Tapestry, StarsDriftAndBarsTakeTheLastSampleInTurn) {
    TapestryRun run(Tapestry(), TapestryConfig(false));
    std::vector<std::array<tap::Star, tap::kStars>> stars;
    std::vector<std::array<uint8_t, 5>> rings;
    std::vector<uint8_t> indexes;
    std::vector<uint8_t> last_samples;  // LastSample as the retrace begins
    const int status = run.Run([&](TapestryRun& r, const pc::Frame& frame) {
        if (frame.number == 3) r.Tap(kSpace);
        if (tap::ScrollRow == 0) return;
        stars.push_back(tap::StarField);
        rings.push_back(tap::LevelRing);
        indexes.push_back(tap::LevelRingIndex);
        last_samples.push_back(static_cast<uint8_t>(kit::sound::LastSample));
        if (stars.size() == 400) r.Stop();
    });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(stars.size(), 400u);
    // The first frame of the loop still shows the start-up picture: every bar at 128.
    EXPECT_EQ(rings[0], (std::array<uint8_t, 5>{128, 128, 128, 128, 128}));
    EXPECT_EQ(indexes[0], 1);
    std::array<bool, 3> speeds{};
    for (size_t f = 0; f < stars.size(); ++f) {
        for (size_t s = 0; s < tap::kStars; ++s) {
            const tap::Star& star = stars[f][s];
            EXPECT_TRUE(star.x >= 0 && star.x <= 359 && star.y >= 1 && star.y <= 478 &&
                        star.speed >= 0 && star.speed <= 2);
            speeds[static_cast<size_t>(star.speed)] = true;
            if (f == 0) continue;
            const tap::Star& before = stars[f - 1][s];
            EXPECT_EQ(star.y, before.y);
            EXPECT_EQ(star.speed, before.speed);
            EXPECT_EQ(star.x, (before.x + star.speed + 1) % 360);
        }
        if (f == 0) continue;
        // Exactly the next bar changed, if the byte differed, and nothing else.
        EXPECT_EQ(indexes[f], indexes[f - 1] % 5 + 1);
        for (size_t i = 0; i < 5; ++i) {
            if (i + 1 != indexes[f]) {
                EXPECT_EQ(rings[f][i], rings[f - 1][i]);
            }
        }
    }
    EXPECT_TRUE(speeds[0] && speeds[1] && speeds[2]);
    // The bar that moves takes the byte the player sent last. The bars erase themselves first
    // (about 55 microseconds of exclusive-or writes after the retrace begins), and the player
    // sends a byte every 90, so in about half the frames the byte taken is the one sent as the
    // retrace began and otherwise the next one. A bar fed from anywhere else would match it in
    // about one frame in a hundred.
    int taken = 0;
    for (size_t f = 0; f + 1 < rings.size(); ++f) {
        taken += rings[f + 1][indexes[f + 1] - 1u] == last_samples[f];
    }
    EXPECT_GT(taken, 150) << "of 399 frames";
    // The bars follow the music: over 400 frames they stand at many heights.
    std::map<int, int> heights;
    for (const auto& ring : rings) ++heights[ring[0] / 10];
    EXPECT_GE(heights.size(), 8u);
}

// The frame in which TAPESTRY leaves its start screen for mode Y is black at 360 x 480, as a
// monitor that resyncs shows it; the frames before it are the text screen, and the one after it
// shows exactly what video memory holds from the start address latched for it, through the DAC.
TEST(Tapestry, TheFrameOfTheModeChangeIsBlackAndTheNextIsExact) {
    TapestryRun run(Tapestry(), TapestryConfig(false));
    std::optional<uint64_t> changed;  // the first frame at whose end the mode is Y
    uint16_t start = 0;
    bool checked = false;
    run.Run([&](TapestryRun& r, const pc::Frame& frame) {
        if (frame.number == 3) r.Tap(kSpace);
        if (!changed) {
            if (r.VideoMode() != 0x13) {
                EXPECT_FALSE(frame.resyncing) << frame.number;
                EXPECT_EQ(frame.width, 720) << frame.number;
                return;
            }
            changed = frame.number;
            EXPECT_TRUE(frame.resyncing);
            EXPECT_TRUE(vga_test::FrameShows(frame, 360, 480, [](int, int) { return 0u; }));
            start = r.DisplayStart();
            return;
        }
        EXPECT_FALSE(frame.resyncing);
        const auto planes = r.Planes();
        EXPECT_TRUE(vga_test::FrameShows(frame, 360, 480, [&](int x, int y) {
            const uint8_t index =
                planes[static_cast<size_t>(x & 3)][static_cast<uint16_t>(start + 90 * y + x / 4)];
            const std::array<uint8_t, 3> dac = r.DacEntry(index);
            return vga_test::Rgb(dac[0], dac[1], dac[2]);
        }));
        checked = true;
        r.Stop();
    });
    ASSERT_TRUE(changed) << "the scroller did not start";
    EXPECT_TRUE(checked);
}

// The stars start in columns 0 to 358 and on screen rows 1 to 478, at speeds 0 to 2, from the
// clock-seeded generator: other start times, other stars.
TEST(Tapestry, InitStarsPlacesStarsInTheirRanges) {
    std::set<std::vector<int>> fields;
    int widest = 0;
    for (const double clock : {0.0, 3600.5, 45296.0, 86399.0}) {
        pc::MachineConfig config;
        config.clock_seconds = clock;
        pc::Machine machine(config);
        platform::Randomize();
        tap::InitStars();
        std::vector<int> field;
        for (const tap::Star& star : tap::StarField) {
            EXPECT_TRUE(star.x >= 0 && star.x <= 358) << star.x;
            EXPECT_TRUE(star.y >= 1 && star.y <= 478) << star.y;
            EXPECT_TRUE(star.speed >= 0 && star.speed <= 2) << star.speed;
            widest = std::max<int>(widest, star.x);
            field.insert(field.end(), {star.x, star.y, star.speed});
        }
        fields.insert(field);
    }
    EXPECT_EQ(fields.size(), 4u);
    EXPECT_GT(widest, 300);
}

// A missing font stops the program with a message; it never draws from an unloaded block.
TEST(Tapestry, StopsWithAMessageWithoutItsFont) {
    const test_support::ScratchDir empty;
    pc::MachineConfig config = TapestryConfig(false);
    config.data_dir = empty.Path().string();
    config.current_dir = empty.Path().string();
    TapestryRun run(Tapestry(), config);
    const platform::FarPtr timer_vector = run.Machine().ReadVector(8);
    const int status = run.Run([](TapestryRun& r, const pc::Frame& frame) {
        if (frame.number == 3) r.Tap(kSpace);
        if (frame.number == 300) r.Stop();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(WithoutCr(run.Text()),
              StartScreen(false) + "Police TAPESTRY.F14 absente ou incomplète!\n");
    EXPECT_EQ(run.VideoMode(), 3);
    EXPECT_EQ(run.Machine().ReadVector(8), timer_vector);
}

}  // namespace

// TAPESTRY's sound: the sample goes out byte by byte at 11 048 a second, with one silent tick
// per loop, to the Sound Blaster's DSP or through the speaker's pulse widths, and the mixed
// output sounds as the sample.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "kit/sound/sound_blaster.h"
#include "kit/sound/timer_player.h"
#include "tests/programs/tapestry/tapestry_harness.h"
#include "tests/support/scratch.h"

namespace {

using namespace tapestry_test;
namespace tap = programs::tapestry;
using pc::BusEvent;

constexpr int kLoopTicks = 41736 + 1;
constexpr double kTickHz = 1193180.0 / 108.0;

struct Played {
    std::vector<pc::TimeNs> tick_times;
    std::vector<std::vector<uint32_t>> outputs;  // per tick: the bytes written to the output port
};

// Runs TAPESTRY until `ticks` timer ticks of the loop have been traced and collects, per tick,
// what went to `port` (the DSP's write port or the speaker's timer channel).
Played RunAndTrace(bool sound_blaster, int ticks, TapestryRun& run) {
    std::optional<pc::TimeNs> traced_from;
    run.Run([&](TapestryRun& r, const pc::Frame& frame) {
        if (frame.number == 3) r.Tap(kSpace);
        if (tap::ScrollRow == 0) return;
        if (!traced_from) {
            r.Machine().EnableTrace(true, false);
            traced_from = r.Machine().Now();
        }
        const double traced_s = static_cast<double>(r.Machine().Now() - *traced_from) / 1e9;
        if (traced_s * kTickHz > ticks) r.Stop();
    });
    const uint32_t port = sound_blaster ? kit::sound::SoundBlasterBase + 0xcu : 0x42u;
    Played played;
    for (const BusEvent& e : run.Machine().Trace()) {
        if (e.kind == BusEvent::Kind::kInterrupt && e.address == 8) {
            played.tick_times.push_back(e.time_ns);
            played.outputs.emplace_back();
        }
        if (e.kind == BusEvent::Kind::kPortWrite && e.address == port && !played.outputs.empty()) {
            played.outputs.back().push_back(e.value);
        }
    }
    return played;
}

// Checks that the ticks carry the sample in order, a whole loop and one silent tick between
// the loops, and returns the index of the first tick of a whole loop (the one with byte 0).
size_t ExpectLoop(const Played& played,
                  const std::function<std::vector<uint32_t>(uint8_t)>& output_of) {
    const std::vector<uint8_t> sample = ReadBinFile("TAPESTRY.DGT");
    EXPECT_EQ(sample.size(), 41736u);
    std::vector<size_t> silent;
    for (size_t i = 0; i < played.outputs.size(); ++i) {
        if (played.outputs[i].empty()) silent.push_back(i);
    }
    EXPECT_EQ(silent.size(), 2u) << "one silent tick per loop";
    if (silent.size() != 2) return 0;
    EXPECT_EQ(silent[1] - silent[0], static_cast<size_t>(kLoopTicks));
    int wrong = 0;
    for (size_t i = silent[0] + 1; i < silent[1]; ++i) {
        wrong += played.outputs[i] != output_of(sample[i - silent[0] - 1]);
    }
    // Before the first silent tick: the end of the first pass, which began at byte 0.
    for (size_t i = 0; i < silent[0]; ++i) {
        const size_t position = sample.size() - silent[0] + i;
        wrong += played.outputs[i] != output_of(sample[position]);
    }
    EXPECT_EQ(wrong, 0);
    // 11 048 ticks a second: 1193180 / 108.
    const double seconds =
        static_cast<double>(played.tick_times[silent[1]] - played.tick_times[silent[0]]) / 1e9;
    EXPECT_NEAR(kLoopTicks / seconds, kTickHz, 0.5);
    return silent[0] + 1;
}

// A first-order high-pass at cutoff_hz over a 48 kHz signal, in place.
void HighPass(std::vector<double>& signal, double cutoff_hz) {
    const double a = 1.0 - 2.0 * 3.14159265358979 * cutoff_hz / 48000.0;
    double previous_in = 0, previous_out = 0;
    for (double& x : signal) {
        const double out = a * (previous_out + x - previous_in);
        previous_in = x;
        previous_out = out;
        x = out;
    }
}

// The mixed sound against the sample as the player sends it: level_of(byte) held for a tick at
// each of the player's ticks from the tick of byte 0 on, the loop's silent tick holding the last
// byte. One second is compared, both signals high-passed at highpass_hz (0: not at all); the
// result is the best Pearson correlation over a few milliseconds of filter delay.
double CorrelateWithSample(const std::vector<int16_t>& audio, pc::TimeNs loop_start_ns,
                           const std::function<double(uint8_t)>& level_of, double highpass_hz) {
    const std::vector<uint8_t> sample = ReadBinFile("TAPESTRY.DGT");
    const auto first =
        static_cast<size_t>(static_cast<double>(loop_start_ns) * 48000.0 / 1e9) + 480;
    const size_t count = 48000;
    constexpr size_t kLags = 300;
    if (audio.size() < first + count + kLags) return 0;
    std::vector<double> expected(count);
    for (size_t n = 0; n < count; ++n) {
        const double t =
            static_cast<double>(first + n) / 48000.0 - static_cast<double>(loop_start_ns) / 1e9;
        const auto tick = static_cast<size_t>(t * kTickHz) % kLoopTicks;
        expected[n] = level_of(tick < sample.size() ? sample[tick] : sample.back());
    }
    std::vector<double> heard(audio.begin() + static_cast<std::ptrdiff_t>(first),
                              audio.begin() + static_cast<std::ptrdiff_t>(first + count + kLags));
    if (highpass_hz > 0) {
        HighPass(expected, highpass_hz);
        HighPass(heard, highpass_hz);
    }
    double best = -1;
    for (size_t lag = 0; lag < kLags; ++lag) {
        double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
        for (size_t n = 0; n < count; ++n) {
            const double x = expected[n];
            const double y = heard[n + lag];
            sx += x, sy += y, sxx += x * x, syy += y * y, sxy += x * y;
        }
        const double c = static_cast<double>(count);
        const double den = std::sqrt((sxx - sx * sx / c) * (syy - sy * sy / c));
        if (den > 0) best = std::max(best, (sxy - sx * sy / c) / den);
    }
    return best;
}

double SampleLevel(uint8_t byte) { return byte - 128.0; }

bool Silent(const std::vector<int16_t>& audio) {
    return std::all_of(audio.begin(), audio.end(), [](int16_t s) { return s == 0; });
}

TEST(TapestrySound, TheSpeakerCarriesTheSampleAsPulseWidths) {
    TapestryRun run(Tapestry(), TapestryConfig(false));
    const Played played = RunAndTrace(false, 2 * kLoopTicks + 2000, run);
    ASSERT_FALSE(kit::sound::SoundBlasterPresent);
    // Each tick writes 0, then the byte's pulse length: ((curve - 1) x 54) div 55 + 1 clocks at
    // 11000 Hz, computed here from the speaker curve, not from the player's own table.
    const auto pulse = [](uint8_t b) {
        return static_cast<uint32_t>((kit::sound::SpeakerCurve[b] - 1) * 54 / 55 + 1);
    };
    const size_t loop_start = ExpectLoop(played, [&pulse](uint8_t b) {
        return std::vector<uint32_t>{0, pulse(b)};
    });
    ASSERT_FALSE(Silent(run.Audio())) << "the speaker path is heard";
    // The speaker is high for the rest of each tick after its pulse: its level follows the
    // sample through the speaker curve. Above the small loudspeaker's bass cut-off that level is
    // heard closely (about 0.9 measured); the plain sample, bent by the curve, still clearly.
    const pc::TimeNs start = played.tick_times[loop_start];
    const auto high_time = [&pulse](uint8_t byte) { return 108.0 - pulse(byte); };
    EXPECT_GT(CorrelateWithSample(run.Audio(), start, high_time, 200.0), 0.85);
    EXPECT_GT(CorrelateWithSample(run.Audio(), start, SampleLevel, 0.0), 0.65);
}

TEST(TapestrySound, TheDspReceivesTheSampleByteByByte) {
    TapestryRun run(Tapestry(), TapestryConfig(true));
    const Played played = RunAndTrace(true, 2 * kLoopTicks + 2000, run);
    ASSERT_TRUE(kit::sound::SoundBlasterPresent) << "the card at 220h is found";
    const size_t loop_start = ExpectLoop(played, [](uint8_t b) {
        return std::vector<uint32_t>{0x10, b};
    });
    ASSERT_FALSE(Silent(run.Audio())) << "the DAC is heard: the speaker was switched on";
    // The DAC holds each byte for a tick: the sound is the sample itself (0.996 measured).
    EXPECT_GT(CorrelateWithSample(run.Audio(), played.tick_times[loop_start], SampleLevel, 0.0),
              0.98);
}

// Without its sample TAPESTRY runs silent: the player is installed but sends nothing.
TEST(TapestrySound, RunsSilentWithoutItsSample) {
    const test_support::ScratchDir dir;
    std::filesystem::copy_file(std::filesystem::path(KIT_BIN_DIR) / "TAPESTRY.F14",
                               dir / "TAPESTRY.F14",
                               std::filesystem::copy_options::overwrite_existing);
    pc::MachineConfig config = TapestryConfig(false);
    config.data_dir = dir.Path().string();
    config.current_dir = dir.Path().string();
    TapestryRun run(Tapestry(), config);
    const Played played = RunAndTrace(false, 2000, run);
    ASSERT_GT(played.outputs.size(), 1900u);
    for (const auto& output : played.outputs) EXPECT_TRUE(output.empty());
    EXPECT_EQ(kit::sound::LastSample, 128);
}

}  // namespace

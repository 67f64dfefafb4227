// The end of a run's sound: every sample of the mixer reaches the outputs in order, the newest
// 5 ms held back until more follows, and when the run ends those fade out to silence, so that
// the sound never stops with a click.
#include "host/common/sound_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/common/image_io.h"
#include "host/common/run_setup.h"
#include "host/headless/headless_host.h"
#include "platform/pc/board/keyboard.h"
#include "platform/pc/machine.h"
#include "tests/host/headless/endless_probe.h"
#include "tests/support/scratch.h"

namespace {

constexpr size_t kHeld = host::SoundEnd::kFadeSamples;

// The fade of n samples: the i-th is scaled by (n - i) / (n + 1).
int16_t Faded(int16_t sample, size_t i, size_t n) {
    return static_cast<int16_t>(sample * static_cast<int32_t>(n - i) / static_cast<int32_t>(n + 1));
}

TEST(SoundEnd, HandsEverySampleOnInOrderAndFadesTheNewestAtTheEnd) {
    const struct {
        std::vector<size_t> pieces;  // smaller and larger than the part held back
        size_t quiet;                // the run's last samples near silence (its sound stopped)
    } cases[] = {
        {{1, 100, 239, 3, 480, 177}, 0},
        {{240}, 0},
        {{7, 50}, 0},
        {{}, 0},
        {{500, 300}, 60},
        {{900}, 240},
        {{30}, 10},
    };
    for (const auto& c : cases) {
        size_t total = 0;
        for (const size_t count : c.pieces) total += count;
        // A loud falling ramp, and then a quiet wobble within the quiet level.
        const auto sample = [&](size_t i) {
            return static_cast<int16_t>(i + c.quiet >= total ? static_cast<int>(i % 7) * 9 - 27
                                                             : 20000 - 7 * static_cast<int>(i));
        };
        std::vector<int16_t> in;
        std::vector<int16_t> out;
        host::SoundEnd end([&out](const int16_t* samples, size_t count) {
            out.insert(out.end(), samples, samples + count);
        });
        for (const size_t count : c.pieces) {
            std::vector<int16_t> piece;
            for (size_t i = 0; i < count; ++i) piece.push_back(sample(in.size() + i));
            in.insert(in.end(), piece.begin(), piece.end());
            end.Take(piece.data(), piece.size());
            const size_t held = std::min(in.size(), kHeld);
            EXPECT_EQ(out.size(), in.size() - held);
            EXPECT_EQ(end.Held().size(), held);
            EXPECT_EQ(end.SentCount(), out.size());
            EXPECT_TRUE(std::equal(out.begin(), out.end(), in.begin()));
        }
        end.Finish();
        ASSERT_EQ(out.size(), in.size());
        // The held part fades up to where the sound fell silent; the quiet rest stays.
        const size_t n = std::min(in.size(), kHeld);
        const size_t first = in.size() - n;
        const size_t sounding = n - std::min(n, c.quiet);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<long>(first), in.begin()));
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(out[first + i],
                      i < sounding ? Faded(in[first + i], i, sounding) : in[first + i])
                << i;
        }
        // A whole fade ends below a two-hundredth of the level it began at.
        if (sounding == kHeld) {
            EXPECT_LE(std::abs(out.back()), std::abs(in.back()) / 200);
        }
    }
}

// What the machine's mixer made, sample for sample.
class MixerSound : public pc::HostHooks {
public:
    void OnAudio(const int16_t* samples, size_t count) override {
        sound.insert(sound.end(), samples, samples + count);
    }
    std::vector<int16_t> sound;
};

// The endless probe plays a tone up to its end (a key): a headless run's WAV is the mixer's
// sound with its last 5 ms faded out, and nothing else changed.
TEST(SoundEnd, AHeadlessRunsSoundFileIsTheMixersWithItsEndFaded) {
    const host::ProgramInfo endless{"endless", "ENDLESS", &endless::EndlessMain};
    host::HostOptions options;
    options.machine.clock_seconds = 0;
    const test_support::ScratchDir dir;
    options.wav_file = (dir / "end.wav").string();
    std::string error;
    ASSERT_TRUE(host::ParseKeyScript("1:a", options.keys, error)) << error;
    std::string text;
    host::HeadlessObserver observer;
    observer.text = &text;
    EXPECT_EQ(host::RunHeadless(endless, options, observer), 'a');

    MixerSound mixer;
    pc::Machine machine(host::MakeMachineConfig(endless, options), &mixer);
    machine.SetSyncPeriod(10 * pc::kNsPerMs);
    host::KeyScript keys(machine, options.keys);
    EXPECT_EQ(machine.Run(endless.main), 'a');

    std::vector<int16_t> written;
    int rate_hz = 0;
    ASSERT_TRUE(host::ReadWav(options.wav_file, written, rate_hz, error)) << error;
    ASSERT_EQ(written.size(), mixer.sound.size());
    ASSERT_GT(written.size(), 48'000u);
    const size_t first = written.size() - kHeld;
    EXPECT_TRUE(std::equal(written.begin(), written.begin() + static_cast<long>(first),
                           mixer.sound.begin()));
    int loud = 0;
    for (size_t i = 0; i < kHeld; ++i) {
        EXPECT_EQ(written[first + i], Faded(mixer.sound[first + i], i, kHeld)) << i;
        loud = std::max(loud, std::abs(static_cast<int>(mixer.sound[first + i])));
    }
    EXPECT_GT(loud, 1000) << "the tone sounds to the end";
}

}  // namespace

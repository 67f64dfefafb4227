// The mixer's sums: the vector path of a step's taps against the plain loop, and the rendered
// samples independent of where the renders cut the output.
#include "platform/pc/sound/mixer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "platform/pc/sound/step_taps.h"

namespace {

// Every delta at the ends of 32 bits and around 0 and the 16-bit levels, with taps at the ends
// of 16 bits and random ones, on lengths that leave every remainder of four.
TEST(MixerStepTaps, TheVectorSumsEqualThePlainOnes) {
    if (!pc::WideStepTapsAvailable()) GTEST_SKIP() << "no vector unit for the step taps";
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    std::mt19937 random(7);
    std::vector<int32_t> deltas = {kMin, kMin + 1, -65536, -32768, -1, 0, 1, 32767, 65535, kMax};
    for (int i = 0; i < 20; ++i) deltas.push_back(static_cast<int32_t>(random()));
    std::uniform_int_distribution<int32_t> tap(-32768, 32767);
    std::uniform_int_distribution<int64_t> start(-(int64_t{1} << 60), int64_t{1} << 60);
    for (const int32_t delta : deltas) {
        for (size_t count = 0; count <= 54; ++count) {
            std::vector<int16_t> taps(count);
            for (size_t j = 0; j < count; ++j) {
                taps[j] = static_cast<int16_t>(j % 5 == 0   ? -32768
                                               : j % 5 == 1 ? 32767
                                                            : tap(random));
            }
            const std::vector<int32_t> plain_taps(taps.begin(), taps.end());
            std::vector<int64_t> plain(count + 1);
            for (int64_t& d : plain) d = start(random);
            std::vector<int64_t> wide = plain;
            pc::AddStepTapsPlain(plain.data(), plain_taps.data(), count, delta);
            pc::AddStepTapsWide(wide.data(), taps.data(), count, delta);
            ASSERT_EQ(wide, plain) << "delta " << delta << ", " << count << " taps";
        }
    }
}

struct Step {
    pc::Mixer::Source source;
    pc::TimeNs time_ns;
    int32_t level;
};

// DAC bytes and speaker edges at random times, with a few levels at the ends of 32 bits (their
// deltas do not fit in 32 bits) and quiet stretches in which the speaker's high-pass settles.
std::vector<Step> RandomSteps(uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<Step> steps;
    pc::TimeNs now = 1'000'000;
    for (int i = 0; i < 4000; ++i) {
        const uint32_t kind = random() % 16;
        now += kind == 0 ? 30'000'000 : static_cast<pc::TimeNs>(random() % 200'000);
        if (kind < 6) {
            steps.push_back({pc::Mixer::Source::kSpeaker, now, kind % 2 == 0 ? 16384 : 0});
        } else if (kind == 6) {
            steps.push_back({pc::Mixer::Source::kDac, now,
                             random() % 2 ? std::numeric_limits<int32_t>::min()
                                          : std::numeric_limits<int32_t>::max()});
        } else {
            steps.push_back(
                {pc::Mixer::Source::kDac, now, (static_cast<int32_t>(random() % 256) - 128) * 256});
        }
    }
    return steps;
}

std::vector<int16_t> Mix(const std::vector<Step>& steps, pc::TimeNs end_ns, uint32_t cut_seed) {
    pc::Mixer mixer;
    mixer.Reset(0);
    std::vector<int16_t> out;
    std::mt19937 random(cut_seed);
    for (const Step& step : steps) {
        // A render up to at most the step's time leaves the step where it was.
        if (cut_seed != 0 && random() % 3 == 0) {
            mixer.Render(step.time_ns - static_cast<pc::TimeNs>(random() % 50'000), out);
        }
        mixer.SetLevel(step.source, step.time_ns, step.level);
    }
    mixer.Render(end_ns, out);
    return out;
}

TEST(Mixer, TheSamplesDoNotDependOnWhereTheRendersCut) {
    for (const uint32_t seed : {1u, 2u, 3u}) {
        const std::vector<Step> steps = RandomSteps(seed);
        const pc::TimeNs end_ns = steps.back().time_ns + 100'000'000;
        const std::vector<int16_t> whole = Mix(steps, end_ns, 0);
        ASSERT_EQ(whole.size(), static_cast<size_t>(end_ns * pc::Mixer::kRateHz / 1'000'000'000));
        for (const uint32_t cuts : {11u, 12u}) {
            const std::vector<int16_t> cut = Mix(steps, end_ns, cuts);
            ASSERT_EQ(cut.size(), whole.size());
            for (size_t i = 0; i < whole.size(); ++i) {
                ASSERT_EQ(cut[i], whole[i]) << "sample " << i << ", steps " << seed;
            }
        }
    }
}

// After the last step the output holds the DAC's level, give or take the one the speaker's
// high-pass keeps when it settles from below.
TEST(Mixer, AfterTheLastStepTheOutputHoldsTheDacLevel) {
    for (const int32_t speaker_last : {0, 16384}) {
        pc::Mixer mixer;
        mixer.Reset(0);
        std::vector<int16_t> out;
        for (int i = 0; i < 200; ++i) {
            const pc::TimeNs t = 1'000'000 + i * 90'000;
            mixer.SetLevel(pc::Mixer::Source::kDac, t, (i * 37 % 256 - 128) * 256);
            mixer.SetLevel(pc::Mixer::Source::kSpeaker, t + 40'000, i % 2 == 0 ? 16384 : 0);
        }
        mixer.SetLevel(pc::Mixer::Source::kDac, 30'000'000, -5000);
        mixer.SetLevel(pc::Mixer::Source::kSpeaker, 30'000'000, speaker_last);
        mixer.Render(500'000'000, out);
        mixer.Render(600'000'000, out);
        const int16_t last = out.back();
        EXPECT_TRUE(last == -5000 || last == -5001) << last;
        for (size_t i = out.size() - 48'000; i < out.size(); ++i) ASSERT_EQ(out[i], last) << i;
    }
}

// A second is a whole number of samples, so steps moved by whole seconds give the same samples:
// late in a run too, where a step's place in the output takes wider arithmetic (from about 1.5
// years of machine time on; the steps of the third start straddle that point).
TEST(Mixer, StepsWholeSecondsLaterGiveTheSameSamples) {
    const std::vector<Step> steps = RandomSteps(4);
    const pc::TimeNs length_ns = steps.back().time_ns + 100'000'000;
    std::vector<int16_t> first;
    for (const int64_t seconds :
         {int64_t{0}, int64_t{192'153}, int64_t{48'038'396}, int64_t{1'000'000'000}}) {
        const pc::TimeNs start_ns = seconds * pc::kNsPerSecond;
        pc::Mixer mixer;
        mixer.Reset(start_ns);
        std::vector<int16_t> out;
        for (const Step& step : steps)
            mixer.SetLevel(step.source, start_ns + step.time_ns, step.level);
        mixer.Render(start_ns + length_ns, out);
        if (seconds == 0) {
            first = out;
        } else {
            EXPECT_TRUE(out == first) << "from " << seconds << " s on";
        }
    }
}

}  // namespace

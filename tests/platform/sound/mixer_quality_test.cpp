// Sound quality measured on the mixer's output: a 1 kHz sine played the way the kit's
// timer-driven player plays samples, once through the DSP's direct output and once through
// the speaker by pulse widths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "platform/pc/board/dma8237.h"
#include "platform/pc/machine.h"
#include "platform/pc/sound/audio_out.h"
#include "platform/pc/sound/fm_timers.h"
#include "platform/pc/sound/pc_speaker.h"
#include "platform/pc/sound/sb_dsp.h"
#include "platform/platform.h"
#include "tests/platform/sound/sound_test_support.h"

namespace {

using platform::In8;
using platform::Out8;

constexpr uint16_t kDivisor = 108;  // 1193180 / 108 = 11048 ticks a second
constexpr double kTickRateHz = 1193180.0 / kDivisor;
constexpr double kToneHz = 1000.0;

uint32_t g_tick = 0;

uint8_t SineByte(uint32_t tick) {
    const double phase = 2 * 3.14159265358979323846 * kToneHz * tick / kTickRateHz;
    return static_cast<uint8_t>(std::lround(128 + 120 * std::sin(phase)));
}

// Like the kit's DAC timer handler: 10h at once, then the byte once the DSP is ready.
void DacTick() {
    Out8(0x22c, 0x10);
    for (int i = 0; i < 256 && (In8(0x22c) & 0x80); ++i) {
    }
    Out8(0x22c, SineByte(g_tick++));
    Out8(0x20, 0x20);
}

// Like the kit's speaker timer handler: 0, then the pulse length, to channel 2. The pulse is
// the time the line is low, so it is made proportional to 255 - byte for the level to follow
// the byte; at most 97 clocks of the 108 of a tick.
void SpeakerTick() {
    const uint8_t byte = SineByte(g_tick++);
    Out8(0x42, 0);
    Out8(0x42, static_cast<uint8_t>(2 + (255 - byte) * 3 / 8));
    Out8(0x20, 0x20);
}

void StartTimer(platform::InterruptHandler handler) {
    g_tick = 0;
    platform::DisableInterrupts();
    platform::PokeW(0, 0x20, platform::RegisterInterruptHandler(handler).offset);
    platform::PokeW(0, 0x22, platform::RegisterInterruptHandler(handler).segment);
    Out8(0x43, 0x36);
    Out8(0x40, kDivisor);
    Out8(0x40, 0);
    platform::EnableInterrupts();
}

std::vector<int16_t> PlayThroughDac(pc::TimeNs duration_ns) {
    sound_test::AudioCapture audio;
    pc::Machine machine({}, &audio);
    EXPECT_TRUE(sound_test::ResetDsp());
    sound_test::WriteDsp(0xd1);
    StartTimer(&DacTick);
    machine.RunUntil(duration_ns);
    machine.Audio().Flush();
    return audio.Samples();
}

// From 0.2 s on, past the start; 2^15 samples (0.68 s).
constexpr size_t kFirst = 9600;
constexpr size_t kFftSize = 32768;

TEST(MixerQuality, SineThroughDirectOutputIsCleanToFortyDecibels) {
    const std::vector<int16_t> samples = PlayThroughDac(pc::kNsPerSecond);
    ASSERT_GE(samples.size(), kFirst + kFftSize);
    const auto figures =
        sound_test::MeasureSpectrum(sound_test::Spectrum(samples, kFirst, kFftSize), kFftSize);
    SCOPED_TRACE(testing::Message() << "peak at " << figures.peak_hz << " Hz; strongest other "
                                    << "component " << figures.worst_other_db << " dB below, at "
                                    << figures.worst_other_hz << " Hz");
    EXPECT_NEAR(figures.peak_hz, kToneHz, 1.0);
    EXPECT_GE(figures.worst_other_db, 40.0);
    std::printf(
        "direct output: peak %.2f Hz, other components >= %.1f dB below (worst at %.0f Hz)\n",
        figures.peak_hz, figures.worst_other_db, figures.worst_other_hz);
}

TEST(MixerQuality, OutputIsTheSameBitForBitOnEveryRun) {
    EXPECT_EQ(PlayThroughDac(200 * pc::kNsPerMs), PlayThroughDac(200 * pc::kNsPerMs));
}

TEST(MixerQuality, SineThroughSpeakerPulseWidthsFollowsTheSine) {
    sound_test::AudioCapture audio;
    pc::Machine machine({}, &audio);
    Out8(0x61, static_cast<uint8_t>(In8(0x61) | 3));
    Out8(0x43, 0x90);  // channel 2, low byte only, mode 0: every byte restarts the one-shot
    StartTimer(&SpeakerTick);
    machine.RunUntil(1300 * pc::kNsPerMs);
    machine.Audio().Flush();
    const std::vector<int16_t>& samples = audio.Samples();
    // One second from 0.3 s on (the speaker's high-pass has settled): 1000 whole periods.
    ASSERT_GE(samples.size(), 62400u);
    const double correlation = sound_test::SineCorrelation(samples, 14400, 48000, kToneHz);
    const auto figures =
        sound_test::MeasureSpectrum(sound_test::Spectrum(samples, 14400, kFftSize), kFftSize);
    SCOPED_TRACE(testing::Message() << "correlation " << correlation << "; strongest other "
                                    << "component " << figures.worst_other_db << " dB below, at "
                                    << figures.worst_other_hz << " Hz");
    EXPECT_GT(correlation, 0.95);
    EXPECT_NEAR(figures.peak_hz, kToneHz, 1.0);
    // The carrier (the tick rate) and its first harmonic are filtered out, not heard as a whine.
    const auto magnitudes = sound_test::Spectrum(samples, 14400, kFftSize);
    const double bin_hz = 48000.0 / kFftSize;
    for (const double carrier_hz : {kTickRateHz, 2 * kTickRateHz}) {
        const auto bin = static_cast<size_t>(std::lround(carrier_hz / bin_hz));
        double level = 0;
        for (size_t k = bin - 3; k <= bin + 3; ++k) level = std::max(level, magnitudes[k]);
        const double below_db =
            20 * std::log10(magnitudes[static_cast<size_t>(std::lround(kToneHz / bin_hz))] / level);
        EXPECT_GT(below_db, 60.0) << carrier_hz << " Hz";
        std::printf("speaker carrier %.0f Hz: %.1f dB below the tone\n", carrier_hz, below_db);
    }
    std::printf(
        "speaker pulse widths: correlation %.4f, other components >= %.1f dB below "
        "(worst at %.0f Hz)\n",
        correlation, figures.worst_other_db, figures.worst_other_hz);
}

TEST(MixerQuality, SpeakerSquareWaveIsBandLimited) {
    sound_test::AudioCapture audio;
    pc::Machine machine({}, &audio);
    Out8(0x43, 0xb6);
    Out8(0x42, 0xa9);
    Out8(0x42, 0x04);  // 1193 clocks: 1000.15 Hz
    Out8(0x61, 0x03);
    machine.RunUntil(1 * pc::kNsPerSecond);
    machine.Audio().Flush();
    const auto magnitudes = sound_test::Spectrum(audio.Samples(), kFirst, kFftSize);
    const double bin_hz = 48000.0 / kFftSize;
    auto level_db = [&](double hz) {
        double m = 0;
        const auto centre = static_cast<size_t>(std::lround(hz / bin_hz));
        for (size_t k = centre - 3; k <= centre + 3; ++k) m = std::max(m, magnitudes[k]);
        return 20 * std::log10(m);
    };
    const double fundamental = level_db(1000.15);
    // A square wave has odd harmonics at 1/n; the card-style low-pass near 4.8 kHz keeps the
    // third and removes everything from the ninth on. Nothing folds back below 24 kHz: the
    // band between the harmonics is empty.
    EXPECT_NEAR(fundamental - level_db(3 * 1000.15), 20 * std::log10(3.0), 1.5);
    EXPECT_GT(fundamental - level_db(9 * 1000.15), 50.0);
    EXPECT_GT(fundamental - level_db(15 * 1000.15), 60.0);
    EXPECT_GT(fundamental - level_db(2500.0), 60.0) << "no aliases between the harmonics";
    EXPECT_GT(fundamental - level_db(6500.0), 60.0);
}

}  // namespace

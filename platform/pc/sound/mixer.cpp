#include "platform/pc/sound/mixer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

#include "platform/pc/sound/step_taps.h"

namespace pc {

namespace {

constexpr int kPhases = 256;          // step positions per output sample
constexpr int kWidth = 48;            // kernel length in output samples
constexpr int kTaps = kWidth + 2;     // delta taps per step (the step spans kWidth + 1 samples)
constexpr double kCutoffHz = 4800.0;  // half-amplitude point of the low-pass
constexpr int kUnitShift = 15;        // a step of 1 is 1 << 15 in the tap sums
// One-pole high-pass of the speaker: coefficient exp(-2 pi 120 / 48000) in Q30.
constexpr int kHighPassShift = 30;

}  // namespace

// taps[phase][j]: what a unit step at phase / kPhases after a sample's start adds to the j-th
// sample from there on. Each row sums to exactly 1 << kUnitShift, so a level is reached exactly
// and nothing drifts.
//
// short_taps holds the same taps in 16 bits (they are all far smaller), from short_first on,
// short_count of them: the span in which any phase has a tap that is not 0 (the first and the
// last of the kTaps are 0 in every row). It is what the vector path reads: half the bytes of
// taps, so that more of it stays in the cache between steps.
struct Mixer::StepKernel {
    std::array<std::array<int32_t, kTaps>, kPhases> taps{};
    std::array<std::array<int16_t, kTaps>, kPhases> short_taps{};
    size_t short_first = 0;
    size_t short_count = 0;
    bool short_taps_hold = false;  // every tap fits in 16 bits (short_taps is the whole kernel)
    int64_t high_pass_q30 = 0;

    StepKernel() {
        constexpr double kPi = 3.14159265358979323846;
        const int points = kWidth * kPhases;
        std::vector<double> cumulative(points + 1, 0.0);
        const double fc = kCutoffHz / static_cast<double>(Mixer::kRateHz);
        for (int i = 0; i < points; ++i) {
            const double u = (i + 0.5) / kPhases - kWidth / 2.0;  // samples from the centre
            const double x = 2.0 * fc * u;
            const double sinc = 2.0 * fc * std::sin(kPi * x) / (kPi * x);
            const double w = 0.42 + 0.5 * std::cos(2.0 * kPi * u / kWidth) +
                             0.08 * std::cos(4.0 * kPi * u / kWidth);
            cumulative[i + 1] = cumulative[i] + sinc * w;
        }
        const double total = cumulative[points];
        auto q = [&](int i) -> int64_t {
            if (i <= 0) return 0;
            if (i >= points) return int64_t{1} << kUnitShift;
            return std::llround(cumulative[i] / total * static_cast<double>(1 << kUnitShift));
        };
        for (int p = 0; p < kPhases; ++p) {
            for (int j = 0; j < kTaps; ++j) {
                taps[p][j] = static_cast<int32_t>(q(j * kPhases - p) - q((j - 1) * kPhases - p));
            }
        }
        size_t begin = kTaps;
        size_t end = 0;
        short_taps_hold = true;
        for (const auto& row : taps) {
            for (size_t j = 0; j < row.size(); ++j) {
                if (row[j] == 0) continue;
                begin = std::min(begin, j);
                end = std::max(end, j + 1);
                short_taps_hold = short_taps_hold &&
                                  row[j] >= std::numeric_limits<int16_t>::min() &&
                                  row[j] <= std::numeric_limits<int16_t>::max();
            }
        }
        short_first = std::min(begin, end);
        short_count = end - short_first;
        for (size_t p = 0; p < taps.size(); ++p) {
            for (size_t j = 0; j < short_count; ++j) {
                short_taps[p][j] = static_cast<int16_t>(taps[p][short_first + j]);
            }
        }
        high_pass_q30 = std::llround(std::exp(-2.0 * kPi * 120.0 / Mixer::kRateHz) *
                                     static_cast<double>(int64_t{1} << kHighPassShift));
    }
};

const Mixer::StepKernel& Mixer::Kernel() {
    static const StepKernel kernel;
    return kernel;
}

Mixer::Mixer()
    : m_kernel(&Kernel()), m_wide_taps(m_kernel->short_taps_hold && WideStepTapsAvailable()) {}

void Mixer::Reset(TimeNs now_ns) {
    m_next_sample = NsToCycles(now_ns, kRateHz);
    m_dac = Track{};
    m_speaker = Track{};
    m_hp_previous_in = 0;
    m_hp_out_q16 = 0;
}

void Mixer::Track::MakeRoom(size_t count) {
    // Move the used part to the front, and grow when that is not room enough.
    std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(start),
              buffer.begin() + static_cast<std::ptrdiff_t>(start + length), buffer.begin());
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(length),
              buffer.begin() + static_cast<std::ptrdiff_t>(std::min(start + length, buffer.size())),
              int64_t{0});
    start = 0;
    if (count > buffer.size()) buffer.resize(std::max(count, 2 * buffer.size()), 0);
}

void Mixer::Track::Consume(size_t count) {
    const size_t used = std::min(count, length);
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(start),
              buffer.begin() + static_cast<std::ptrdiff_t>(start + used), int64_t{0});
    start += used;
    length -= used;
    if (length == 0) start = 0;
}

void Mixer::SetLevel(Source source, TimeNs time_ns, int32_t level) {
    Track& track = TrackOf(source);
    const int64_t delta = static_cast<int64_t>(level) - track.level;
    if (delta == 0) return;
    track.level = level;
    int64_t sample = 0;
    int phase = 0;
    // The step's place in kPhases-ths of a sample, time * kRateHz * kPhases / kNsPerSecond with
    // the fraction reduced: its sample and phase are those of the exact quotient below.
    constexpr int64_t kCommon = std::gcd(kRateHz * kPhases, kNsPerSecond);
    constexpr int64_t kPlaceTimes = kRateHz * kPhases / kCommon;
    constexpr int64_t kPlacePer = kNsPerSecond / kCommon;
    if (time_ns >= 0 && time_ns <= std::numeric_limits<int64_t>::max() / kPlaceTimes) {
        const int64_t place = time_ns * kPlaceTimes / kPlacePer;  // for the first 1.5 years
        sample = place / kPhases;
        phase = static_cast<int>(place % kPhases);
    } else {
        const Int128 position = static_cast<Int128>(time_ns) * kRateHz;
        sample = static_cast<int64_t>(position / kNsPerSecond);
        phase = static_cast<int>(position % kNsPerSecond * kPhases / kNsPerSecond);
    }
    if (sample < m_next_sample) {
        sample = m_next_sample;
        phase = 0;
    }
    const size_t first = static_cast<size_t>(sample - m_next_sample);
    int64_t* deltas = track.Reserve(first + size_t{kTaps}) + first;
    const auto row = static_cast<size_t>(phase);
    // Levels are 32-bit, so a delta fits in 32 bits unless it goes from near one end of that
    // range to near the other; the plain loop takes those.
    if (m_wide_taps && delta >= std::numeric_limits<int32_t>::min() &&
        delta <= std::numeric_limits<int32_t>::max()) {
        AddStepTapsWide(deltas + m_kernel->short_first, m_kernel->short_taps[row].data(),
                        m_kernel->short_count, static_cast<int32_t>(delta));
    } else {
        AddStepTapsPlain(deltas, m_kernel->taps[row].data(), size_t{kTaps}, delta);
    }
}

int32_t Mixer::HighPass(int32_t speaker_level, int64_t coefficient_q30) {
    // y[n] = x[n] - x[n-1] + a y[n-1], with y kept in Q16.
    const int64_t x = speaker_level;
    m_hp_out_q16 =
        ((x - m_hp_previous_in) << 16) + ((coefficient_q30 * m_hp_out_q16) >> kHighPassShift);
    m_hp_previous_in = x;
    return static_cast<int32_t>(m_hp_out_q16 >> 16);
}

void Mixer::Render(TimeNs until_ns, std::vector<int16_t>& out) {
    // A step at or after until_ns lands in until_ns's sample or later.
    const int64_t end = NsToCycles(until_ns, kRateHz);
    if (end <= m_next_sample) return;
    const size_t count = static_cast<size_t>(end - m_next_sample);
    const size_t first = out.size();
    out.resize(first + count);
    int16_t* samples = out.data() + first;
    const int64_t* dac = m_dac.buffer.data() + m_dac.start;
    const int64_t* speaker = m_speaker.buffer.data() + m_speaker.start;
    const size_t dac_length = std::min(count, m_dac.length);
    const size_t speaker_length = std::min(count, m_speaker.length);
    const int64_t coefficient = m_kernel->high_pass_q30;
    int64_t dac_sum = m_dac.sum;
    int64_t speaker_sum = m_speaker.sum;
    auto put = [samples](size_t i, int64_t mixed) {
        samples[i] = static_cast<int16_t>(std::clamp<int64_t>(mixed, -32768, 32767));
    };
    size_t i = 0;
    // While the speaker's level moves.
    for (; i < speaker_length; ++i) {
        if (i < dac_length) dac_sum += dac[i];
        speaker_sum += speaker[i];
        put(i, (dac_sum >> kUnitShift) +
                   HighPass(static_cast<int32_t>(speaker_sum >> kUnitShift), coefficient));
    }
    // The speaker's level holds: its high-pass decays until it no longer changes, which it
    // always comes to (a positive output falls to 0; a negative one rises until the product,
    // rounded down, gives the same output back).
    const auto speaker_level = static_cast<int32_t>(speaker_sum >> kUnitShift);
    auto at_rest = [&] {
        return m_hp_previous_in == speaker_level &&
               ((coefficient * m_hp_out_q16) >> kHighPassShift) == m_hp_out_q16;
    };
    for (; i < count && !at_rest(); ++i) {
        if (i < dac_length) dac_sum += dac[i];
        put(i, (dac_sum >> kUnitShift) + HighPass(speaker_level, coefficient));
    }
    // From here on the speaker adds the same every sample.
    const int64_t speaker_part = static_cast<int32_t>(m_hp_out_q16 >> 16);
    for (; i < dac_length; ++i) {
        dac_sum += dac[i];
        put(i, (dac_sum >> kUnitShift) + speaker_part);
    }
    if (i < count) {
        const int64_t mixed = (dac_sum >> kUnitShift) + speaker_part;
        std::fill(samples + i, samples + count,
                  static_cast<int16_t>(std::clamp<int64_t>(mixed, -32768, 32767)));
    }
    m_dac.sum = dac_sum;
    m_speaker.sum = speaker_sum;
    m_dac.Consume(count);
    m_speaker.Consume(count);
    m_next_sample = end;
}

}  // namespace pc

/*
 * Drives the emulated sound hardware through its ports and turns the recorded output into figures
 * the tests can compare. The interrupt recorder and its installer share one list of times, which a
 * new installation clears. Spectrum feeds MeasureSpectrum: the first windows and transforms a
 * stretch of samples, the second reads ratios and frequencies from the magnitudes, so these need
 * no scaling. The frequency measures assume 48000 samples a second.
 */
#include "tests/platform/sound/sound_test_support.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "platform/platform.h"

namespace sound_test {

namespace {
constexpr double kPi = 3.14159265358979323846;
std::vector<pc::TimeNs> g_irq7_times;

// The time is taken first, because a port access costs machine time and would shift the record.
void Irq7Recorder() {
    g_irq7_times.push_back(pc::Machine::Current().Now());
    platform::In8(0x22e);
    platform::Out8(0x20, 0x20);
}

// In-place radix-2 transform; the size must be a power of two, since both the reordering and the
// doubling of len rely on it.
void Fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    // j counts in bit-reversed order: for n = 8 it runs 4, 2, 6, 1, 5, 3, 7 as i goes from 1 to 7.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        // Swapping when i < j exchanges each pair once; without the test the second visit would
        // undo it.
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * kPi / static_cast<double>(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}
}  // namespace

uint8_t InAt(pc::Machine& machine, uint16_t port, pc::TimeNs at_ns) {
    // The machine must not already be past this moment, or the read comes late.
    machine.RunUntil(at_ns - pc::Costs::kPortAccessNs);
    return platform::In8(port);
}

pc::TimeNs PitEdgeNs(int64_t cycle) {
    // Rounds up: at 1193180 Hz, cycle 1 falls at 838.1 ns and gives 839. The product needs 128
    // bits, as 64 would overflow after about two hours of cycles.
    return static_cast<pc::TimeNs>(
        (static_cast<pc::Int128>(cycle) * pc::kNsPerSecond + pc::kPitInputHz - 1) /
        pc::kPitInputHz);
}

void InstallIrq7Recorder() {
    g_irq7_times.clear();
    // Interrupts stay off until both vector and mask are set, so none arrives halfway.
    platform::DisableInterrupts();
    platform::DosSetVector(0x0f, platform::RegisterInterruptHandler(&Irq7Recorder));
    platform::Out8(0x21, static_cast<uint8_t>(platform::In8(0x21) & ~0x80));
    platform::EnableInterrupts();
}

// The reference is to the live list, which grows with later interrupts.
const std::vector<pc::TimeNs>& Irq7Times() { return g_irq7_times; }

bool ResetDsp() {
    platform::Out8(0x226, 1);
    platform::Out8(0x226, 0);
    // The poll is bounded, so a silent DSP gives false instead of a hang.
    for (int i = 0; i < 100; ++i) {
        if (platform::In8(0x22e) & 0x80) return platform::In8(0x22a) == 0xaa;
    }
    return false;
}

void WriteDsp(uint8_t value) {
    // Has no limit of its own: it ends when bit 7 reads clear.
    while (platform::In8(0x22c) & 0x80) {
    }
    platform::Out8(0x22c, value);
}

void ProgramDmaChannel1(uint32_t linear, uint16_t count) {
    // Channel 1 stays masked until the last write, so no transfer can start on a half-written
    // address or count.
    platform::Out8(0x0a, 0x05);
    // Resets the byte flip-flop, so that the next write to an address or count register is taken
    // as the low byte.
    platform::Out8(0x0c, 0x00);
    platform::Out8(0x0b, 0x49);
    platform::Out8(0x02, static_cast<uint8_t>(linear));
    platform::Out8(0x02, static_cast<uint8_t>(linear >> 8));
    // The page register takes bits 16 to 23: linear 12345h sends 45h, 23h, then page 01h.
    platform::Out8(0x83, static_cast<uint8_t>(linear >> 16));
    platform::Out8(0x03, static_cast<uint8_t>(count));
    platform::Out8(0x03, static_cast<uint8_t>(count >> 8));
    platform::Out8(0x0a, 0x01);
}

std::vector<double> Spectrum(const std::vector<int16_t>& samples, size_t first, size_t size) {
    std::vector<std::complex<double>> a(size);
    for (size_t i = 0; i < size; ++i) {
        const double x = 2 * kPi * static_cast<double>(i) / static_cast<double>(size - 1);
        const double w =
            0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        a[i] = w * samples.at(first + i);
    }
    Fft(a);
    // Real input gives a mirrored upper half, so the lower half is enough.
    std::vector<double> magnitudes(size / 2);
    for (size_t k = 0; k < size / 2; ++k) magnitudes[k] = std::abs(a[k]);
    return magnitudes;
}

SpectrumFigures MeasureSpectrum(const std::vector<double>& magnitudes, size_t size) {
    constexpr size_t kMainLobeBins = 5;  // the 4-term Blackman-Harris main lobe is 4 bins wide
    const auto peak = static_cast<size_t>(std::max_element(magnitudes.begin(), magnitudes.end()) -
                                          magnitudes.begin());
    double other = 0;
    size_t other_bin = 0;
    for (size_t k = 0; k < magnitudes.size(); ++k) {
        // Adding to k instead of subtracting from peak keeps the unsigned arithmetic from wrapping
        // when the peak is near bin 0.
        if (k + kMainLobeBins >= peak && k <= peak + kMainLobeBins) continue;
        if (magnitudes[k] > other) {
            other = magnitudes[k];
            other_bin = k;
        }
    }
    const double bin_hz = 48000.0 / static_cast<double>(size);
    SpectrumFigures figures;
    // Parabolic interpolation of the peak between its neighbours.
    double offset = 0;
    // A peak in the first or last bin lacks a neighbour and keeps offset 0. Otherwise logs of 1, 3
    // and 2 give 0.5 * -1 / -3, a sixth of a bin upwards.
    if (peak > 0 && peak + 1 < magnitudes.size()) {
        const double l = std::log(magnitudes[peak - 1]), c = std::log(magnitudes[peak]),
                     r = std::log(magnitudes[peak + 1]);
        offset = 0.5 * (l - r) / (l - 2 * c + r);
    }
    figures.peak_hz = (static_cast<double>(peak) + offset) * bin_hz;
    // The floor avoids a division by zero when nothing lies outside the main lobe; a ratio of 1000
    // gives 60 dB.
    figures.worst_other_db = 20 * std::log10(magnitudes[peak] / std::max(other, 1e-12));
    figures.worst_other_hz = static_cast<double>(other_bin) * bin_hz;
    return figures;
}

double SineCorrelation(const std::vector<int16_t>& samples, size_t first, size_t count,
                       double frequency_hz) {
    double mean = 0;
    // The checked access here covers the range that the next loop reads unchecked.
    for (size_t i = 0; i < count; ++i) mean += samples.at(first + i);
    mean /= static_cast<double>(count);
    double s = 0, c = 0, energy = 0;
    for (size_t i = 0; i < count; ++i) {
        const double y = samples[first + i] - mean;
        const double phase = 2 * kPi * frequency_hz * static_cast<double>(i) / 48000.0;
        // Summing against both sine and cosine makes the result independent of the signal's phase.
        s += y * std::sin(phase);
        c += y * std::cos(phase);
        energy += y * y;
    }
    // The best-phase sine's share of the signal: its projection over the signal's norm.
    const double projection = std::sqrt(s * s + c * c) / std::sqrt(static_cast<double>(count) / 2);
    // Silence has no energy and gives 0 instead of a division by zero.
    return energy > 0 ? projection / std::sqrt(energy) : 0;
}

}  // namespace sound_test

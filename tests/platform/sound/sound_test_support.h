// Helpers of the sound device tests: a host that keeps the mixed output, precise port reads,
// the IRQ 7 handler, and the spectrum and correlation measures of the quality tests.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/host_hooks.h"
#include "platform/pc/machine.h"
#include "platform/pc/time.h"

namespace sound_test {

// Keeps every sample the mixer hands over.
class AudioCapture : public pc::HostHooks {
public:
    void OnAudio(const int16_t* samples, size_t count) override {
        m_samples.insert(m_samples.end(), samples, samples + count);
    }
    const std::vector<int16_t>& Samples() const { return m_samples; }

private:
    std::vector<int16_t> m_samples;
};

// Reads a port so that the read happens exactly at at_ns (a read costs one port access).
uint8_t InAt(pc::Machine& machine, uint16_t port, pc::TimeNs at_ns);

// The first nanosecond at which the timer has completed `cycle` clocks.
pc::TimeNs PitEdgeNs(int64_t cycle);

// IRQ 7: a handler on vector 0Fh that records the time of each interrupt, acknowledges the DSP
// (reads 22Eh) and sends the end of interrupt; line 7 unmasked on the master controller.
void InstallIrq7Recorder();
const std::vector<pc::TimeNs>& Irq7Times();

// The standard DSP reset; returns true when AAh came back.
bool ResetDsp();
// WriteDsp: waits for the write buffer, then writes.
void WriteDsp(uint8_t value);

// Programs DMA channel 1 for a single-cycle read of count + 1 bytes from a linear address, in
// the order the kit's DMA player uses.
void ProgramDmaChannel1(uint32_t linear, uint16_t count);

// Magnitudes of a Blackman-Harris-windowed spectrum of samples[first, first + size), size a
// power of two. Bin k stands for k * 48000 / size Hz.
std::vector<double> Spectrum(const std::vector<int16_t>& samples, size_t first, size_t size);
struct SpectrumFigures {
    double peak_hz = 0;         // frequency of the strongest bin
    double worst_other_db = 0;  // strongest bin outside the peak's main lobe, in dB below it
    double worst_other_hz = 0;
};
SpectrumFigures MeasureSpectrum(const std::vector<double>& magnitudes, size_t size);

// Correlation of samples[first, first + count) with a sine of frequency_hz at the best phase
// (count should hold whole periods): 1 for a pure sine, 0 for nothing of it.
double SineCorrelation(const std::vector<int16_t>& samples, size_t first, size_t count,
                       double frequency_hz);

}  // namespace sound_test

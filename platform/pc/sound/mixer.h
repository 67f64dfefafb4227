// The mixer: turns the timestamped levels of the sound devices into 48 000 Hz 16-bit mono.
//
// Each source is a level that changes in steps at exact times: the DSP's DAC (direct output,
// DMA bytes, the speaker switch) and the PC speaker's one-bit line. Every step is added to the
// output as a band-limited step: the integral of a Blackman-windowed sinc low-pass with its
// half-amplitude point at 4.8 kHz, sampled at 256 phases per output sample. For the DAC that is
// the resampling and the card's output filter in one (the Sound Blaster 2.0 filters its output
// near 4.8 kHz). For the speaker it is the one-bit signal integrated against the same low-pass,
// so that a sample sent as pulse widths comes out as the sample, without the carrier's whine
// and without aliasing; the speaker path then loses its DC through a one-pole high-pass near
// 120 Hz, as the small loudspeaker does.
//
// All arithmetic after the kernel table is integer, so the output is the same bit for bit on
// every run. The kernel is causal: a step at time t touches only samples from t's sample on,
// so every sample before the current time is final and the output lags by half the kernel
// (25 samples, about 0.5 ms).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pc/time.h"

namespace pc {

class Mixer {
public:
    static constexpr int64_t kRateHz = 48'000;
    enum class Source { kDac, kSpeaker };

    Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Starts a silent output at now_ns; samples before it are never rendered.
    void Reset(TimeNs now_ns);
    // The source's level from time_ns on, on the 16-bit output scale. Times of one source never
    // go back; a time before the rendered output counts as the first unrendered sample.
    void SetLevel(Source source, TimeNs time_ns, int32_t level);
    // Appends every sample before the one that holds until_ns that is not yet rendered.
    void Render(TimeNs until_ns, std::vector<int16_t>& out);
    // Start time of the next sample to render.
    TimeNs RenderedNs() const { return CyclesToNs(m_next_sample, kRateHz); }
    int64_t NextSample() const { return m_next_sample; }

private:
    struct StepKernel;
    static const StepKernel& Kernel();

    // Q15 differences of a source's level per output sample, from m_next_sample on, kept in a
    // buffer whose used part moves forwards and is moved back to the front only now and then.
    struct Track {
        std::vector<int64_t> buffer;
        size_t start = 0;   // where m_next_sample's difference is
        size_t length = 0;  // differences from there on (the rest of the buffer is zero)
        int32_t level = 0;
        int64_t sum = 0;  // Q15 running level
        // Room for count differences from start, zeroed.
        int64_t* Reserve(size_t count) {
            if (start + count > buffer.size()) MakeRoom(count);
            length = std::max(length, count);
            return buffer.data() + start;
        }
        void MakeRoom(size_t count);
        void Consume(size_t count);
    };
    Track& TrackOf(Source source) { return source == Source::kDac ? m_dac : m_speaker; }
    int32_t HighPass(int32_t speaker_level, int64_t coefficient_q30);

    const StepKernel* m_kernel;  // built once for every mixer
    bool m_wide_taps;            // the vector unit sums the taps
    int64_t m_next_sample = 0;
    Track m_dac;
    Track m_speaker;
    int64_t m_hp_previous_in = 0;
    int64_t m_hp_out_q16 = 0;
};

}  // namespace pc

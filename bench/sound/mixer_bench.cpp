// Throughput of the sound path, in machine seconds rendered per wall second: the mixer alone
// (DAC steps as DMA output makes them, speaker edges as the pulse-width player makes them) and
// whole machines playing sound through the DSP's DMA and through the speaker.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/pc/board/dma8237.h"
#include "platform/pc/machine.h"
#include "platform/pc/sound/audio_out.h"
#include "platform/pc/sound/fm_timers.h"
#include "platform/pc/sound/mixer.h"
#include "platform/pc/sound/pc_speaker.h"
#include "platform/pc/sound/sb_dsp.h"
#include "platform/platform.h"

namespace {

constexpr pc::TimeNs kFlushNs = 10 * pc::kNsPerMs;

// A host that listens but does not look: the sound is mixed, no picture is drawn.
class ListeningHost : public pc::HostHooks {
public:
    bool WantsFramePicture(uint64_t, pc::TimeNs) override { return false; }
    bool WantsAudio() override { return true; }
};

void ReportMachineSeconds(benchmark::State& state, double seconds_per_iteration) {
    state.counters["machine_s_per_wall_s"] =
        benchmark::Counter(seconds_per_iteration * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

// 11 111 DAC steps a second (time constant A6h), flushed every 10 ms.
void BM_MixerDacSteps(benchmark::State& state) {
    pc::Mixer mixer;
    std::vector<int16_t> out;
    pc::TimeNs now = 0;
    mixer.Reset(0);
    uint32_t k = 0;
    for (auto _ : state) {
        const pc::TimeNs end = now + pc::kNsPerSecond;
        for (pc::TimeNs flush = now + kFlushNs; flush <= end; flush += kFlushNs) {
            for (; now + 90 * pc::kNsPerUs <= flush; now += 90 * pc::kNsPerUs) {
                const int32_t byte = static_cast<int32_t>((k++ * 37) % 256);
                mixer.SetLevel(pc::Mixer::Source::kDac, now, (byte - 128) * 256);
            }
            mixer.Render(flush, out);
            out.clear();
        }
        now = end;
    }
    ReportMachineSeconds(state, 1.0);
}
BENCHMARK(BM_MixerDacSteps)->Unit(benchmark::kMillisecond);

// Two speaker edges per tick of 108 timer clocks (22 096 edges a second).
void BM_MixerSpeakerPwm(benchmark::State& state) {
    pc::Mixer mixer;
    std::vector<int16_t> out;
    mixer.Reset(0);
    int64_t tick = 0;
    pc::TimeNs rendered = 0;
    for (auto _ : state) {
        const pc::TimeNs end = rendered + pc::kNsPerSecond;
        while (rendered < end) {
            const pc::TimeNs flush = rendered + kFlushNs;
            for (;; ++tick) {
                const pc::TimeNs start = pc::CyclesToNs(tick * 108, pc::kPitInputHz);
                if (start > flush) break;
                mixer.SetLevel(pc::Mixer::Source::kSpeaker, start, 0);
                const int64_t width = 2 + (tick * 13) % 96;
                mixer.SetLevel(pc::Mixer::Source::kSpeaker,
                               pc::CyclesToNs(tick * 108 + width, pc::kPitInputHz), 16384);
            }
            mixer.Render(flush, out);
            out.clear();
            rendered = flush;
        }
    }
    ReportMachineSeconds(state, 1.0);
}
BENCHMARK(BM_MixerSpeakerPwm)->Unit(benchmark::kMillisecond);

uint32_t g_blocks = 0;
void DmaBlock() {
    ++g_blocks;
    platform::In8(0x22e);
    platform::Out8(0x0a, 0x05);
    platform::Out8(0x0c, 0x00);
    platform::Out8(0x0b, 0x49);
    platform::Out8(0x02, 0x00);
    platform::Out8(0x02, 0x50);
    platform::Out8(0x83, 0x02);
    platform::Out8(0x03, 0x07);
    platform::Out8(0x03, 0xa3);
    platform::Out8(0x0a, 0x01);
    for (const uint8_t b : {uint8_t{0x14}, uint8_t{0x07}, uint8_t{0xa3}}) {
        platform::WaitIn8(0x22c, 0x80, platform::WaitUntil::kEqual, 0);
        platform::Out8(0x22c, b);
    }
    platform::Out8(0x20, 0x20);
}

// A whole machine playing a 41736-byte block by DMA at A6h, restarted on every IRQ 7.
void BM_MachineDmaPlayback(benchmark::State& state) {
    ListeningHost host;
    pc::Machine machine({}, &host);
    machine.SetSyncPeriod(kFlushNs);
    uint8_t* ram = machine.Memory().Raw();
    for (uint32_t i = 0; i < 41736; ++i) ram[0x25000 + i] = static_cast<uint8_t>(i * 11);
    platform::Out8(0x226, 1);
    platform::Out8(0x226, 0);
    machine.RunUntil(machine.Now() + 100 * pc::kNsPerUs);
    platform::In8(0x22a);
    for (const uint8_t b : {uint8_t{0x40}, uint8_t{0xa6}, uint8_t{0xd1}}) platform::Out8(0x22c, b);
    platform::DosSetVector(0x0f, platform::RegisterInterruptHandler(&DmaBlock));
    platform::Out8(0x21, static_cast<uint8_t>(platform::In8(0x21) & ~0x80));
    machine.RunUntil(machine.Now() + 10 * pc::kNsPerUs);
    DmaBlock();
    g_blocks = 0;
    for (auto _ : state) machine.RunUntil(machine.Now() + pc::kNsPerSecond);
    ReportMachineSeconds(state, 1.0);
    // A block lasts 3.756 s: the count shows that the transfer really ran.
    state.counters["blocks"] = static_cast<double>(g_blocks);
}
BENCHMARK(BM_MachineDmaPlayback)->Unit(benchmark::kMillisecond);

uint32_t g_tick = 0;
void SpeakerTick() {
    platform::Out8(0x42, 0);
    platform::Out8(0x42, static_cast<uint8_t>(2 + (g_tick++ * 13) % 96));
    platform::Out8(0x20, 0x20);
}

// A whole machine playing through the speaker by pulse widths at 11 048 ticks a second.
void BM_MachineSpeakerPlayer(benchmark::State& state) {
    ListeningHost host;
    pc::Machine machine({}, &host);
    machine.SetSyncPeriod(kFlushNs);
    platform::Out8(0x61, 0x03);
    platform::Out8(0x43, 0x90);
    platform::DisableInterrupts();
    const platform::FarPtr handler = platform::RegisterInterruptHandler(&SpeakerTick);
    platform::PokeW(0, 0x20, handler.offset);
    platform::PokeW(0, 0x22, handler.segment);
    platform::Out8(0x43, 0x36);
    platform::Out8(0x40, 108);
    platform::Out8(0x40, 0);
    platform::EnableInterrupts();
    for (auto _ : state) machine.RunUntil(machine.Now() + pc::kNsPerSecond);
    ReportMachineSeconds(state, 1.0);
}
BENCHMARK(BM_MachineSpeakerPlayer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

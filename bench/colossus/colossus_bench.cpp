// Colossus headless through its whole message (about 14 300 frames, 204 s of machine time) with
// the Sound Blaster playing its sample by DMA from position 711 on. Reports how many seconds of
// machine time pass per second of wall time (x_realtime): without outputs (a plain headless
// run: no picture drawn, no sound mixed), and with every picture drawn and the sound mixed (a
// run with screenshots to the end and a WAV).
#include <benchmark/benchmark.h>

#include <chrono>

#include "platform/pc/machine.h"
#include "programs/colossus/colossus.h"

namespace {

namespace col = programs::colossus;

class Outputs : public pc::HostHooks {
public:
    explicit Outputs(bool wanted) : m_wanted(wanted) {}
    bool WantsFramePicture(uint64_t) override { return m_wanted; }
    bool WantsAudio() override { return m_wanted; }
    void OnFrame(const pc::Frame&) override { ++frames; }
    uint64_t frames = 0;

private:
    bool m_wanted;
};

void BM_ColossusWholeMessage(benchmark::State& state) {
    double machine_s = 0;
    double wall_s = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        Outputs outputs(state.range(1) != 0);
        pc::MachineConfig config;
        config.sound_blaster = state.range(0) != 0;
        config.clock_seconds = 0;
        config.heap_bytes = 250000;
        config.data_dir = KIT_BIN_DIR;
        pc::Machine machine(config, &outputs);
        const auto start = std::chrono::steady_clock::now();
        const int status = machine.Run(&col::Main);
        wall_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        machine_s += static_cast<double>(machine.Now()) / 1e9;
        frames += outputs.frames;
        if (status != 0 || col::TextPosition != col::kMessageLength + 1)
            state.SkipWithError("the run did not go through the message");
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["machine_s"] = machine_s / iterations;
    state.counters["frames"] = static_cast<double>(frames) / iterations;
    state.counters["x_realtime"] = machine_s / wall_s;
}
BENCHMARK(BM_ColossusWholeMessage)
    ->ArgNames({"sound_blaster", "outputs"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

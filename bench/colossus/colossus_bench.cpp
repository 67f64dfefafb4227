// Colossus headless through its whole message (about 14 300 frames, 204 s of machine time) with
// the Sound Blaster playing its sample by DMA from position 711 on. Reports how many seconds of
// machine time pass per second of wall time (x_realtime): without outputs (a plain headless
// run: no picture drawn, no sound mixed), and with every picture drawn and the sound mixed (a
// run with screenshots to the end and a WAV).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/common/program_bench.h"
#include "programs/colossus/colossus.h"

namespace {

namespace col = programs::colossus;

void BM_ColossusWholeMessage(benchmark::State& state) {
    pc::MachineConfig config;
    config.sound_blaster = state.range(0) != 0;
    config.clock_seconds = 0;
    config.heap_bytes = 250000;
    config.data_dir = KIT_BIN_DIR;
    const bool outputs = state.range(1) != 0;
    bench::MeasureProgramRuns(
        state, config, &col::Main,
        [&] { return std::make_unique<bench::BenchHost>(outputs, outputs); },
        [](int status, const bench::BenchHost&) {
            return status == 0 && col::TextPosition == col::kMessageLength + 1;
        },
        "the run did not go through the message");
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

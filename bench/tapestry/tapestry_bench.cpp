// TAPESTRY headless through the whole text and back: the text scrolls down to its end, up to
// the top, and Escape fades out. Reports how many seconds of machine time pass per second of
// wall time (x_realtime), with the Sound Blaster and with the speaker: without outputs (a plain
// headless run), with the sound mixed (as for --wav), with every frame's picture drawn (as a
// window or a video needs), and with both.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/common/program_bench.h"
#include "programs/tapestry/tapestry.h"

namespace {

namespace tap = programs::tapestry;

class Script : public bench::BenchHost {
public:
    using BenchHost::BenchHost;

private:
    void OnFrameSeen(const pc::Frame& frame) override {
        if (frame.number == 3) Tap({0x39, false});  // Space: start
        if (m_phase == 0 && tap::ScrollRow == tap::kLastScrollRow) {
            Tap({0x48, true});  // Up
            m_phase = 1;
        } else if (m_phase == 1 && tap::ScrollRow == tap::kFirstScrollRow) {
            Tap({0x01, false});  // Escape
            m_phase = 2;
        }
    }
    int m_phase = 0;
};

void BM_TapestryWholeTextAndBack(benchmark::State& state) {
    pc::MachineConfig config;
    config.sound_blaster = state.range(0) != 0;
    config.clock_seconds = 45296;
    config.data_dir = KIT_BIN_DIR;
    bench::MeasureProgramRuns(
        state, config, &tap::Main,
        [&] { return std::make_unique<Script>(state.range(1) != 0, state.range(2) != 0); },
        [](int status, const Script&) {
            return status == 0 && tap::ScrollRow == tap::kFirstScrollRow;
        },
        "the run did not go through the text");
}
BENCHMARK(BM_TapestryWholeTextAndBack)
    ->ArgNames({"sound_blaster", "pictures", "audio"})
    ->Args({1, 0, 0})
    ->Args({0, 0, 0})
    ->Args({1, 0, 1})
    ->Args({0, 0, 1})
    ->Args({1, 1, 0})
    ->Args({1, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();

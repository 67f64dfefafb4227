// Opaline headless through one whole pass of its banner: the start-up, 3067 frames of the loop
// (6134 retraces, about 88 s of machine time), a key, the title stretch and the fade. Reports
// how many seconds of machine time pass per second of wall time (x_realtime), without outputs
// (a plain headless run) and with every picture drawn.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/common/program_bench.h"
#include "programs/opaline/opaline.h"

namespace {

namespace op = programs::opaline;

class Script : public bench::BenchHost {
public:
    explicit Script(bool outputs) : BenchHost(outputs, false) {}

private:
    void OnFrameSeen(const pc::Frame&) override {
        // The last column of the pass has entered: a key ends the loop after this frame.
        if (!m_tapped && op::BannerColumn == op::kBannerColumns) {
            m_tapped = true;
            Tap({0x39, false});
        }
    }
    bool m_tapped = false;
};

void BM_OpalineWholeBannerPass(benchmark::State& state) {
    pc::MachineConfig config;
    config.sound_blaster = false;
    config.clock_seconds = 45296;
    bench::MeasureProgramRuns(
        state, config, &op::Main, [&] { return std::make_unique<Script>(state.range(0) != 0); },
        [](int status, const Script&) {
            return status == 0 && op::BannerColumn == op::kBannerColumns;
        },
        "the run did not go through the banner", "retraces");
}
BENCHMARK(BM_OpalineWholeBannerPass)
    ->ArgNames({"outputs"})
    ->Args({0})
    ->Args({1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

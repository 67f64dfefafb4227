// Opaline headless through one whole pass of its banner: the start-up, 3067 frames of the loop
// (6134 retraces, about 88 s of machine time), a key, the title stretch and the fade. Reports
// how many seconds of machine time pass per second of wall time (x_realtime), without outputs
// (a plain headless run) and with every picture drawn.
#include <benchmark/benchmark.h>

#include <chrono>

#include "platform/pc/board/keyboard.h"
#include "platform/pc/machine.h"
#include "programs/opaline/opaline.h"

namespace {

namespace op = programs::opaline;

class Script : public pc::HostHooks {
public:
    explicit Script(bool outputs) : m_outputs(outputs) {}
    void Bind(pc::Machine& machine) { m_machine = &machine; }
    bool WantsFramePicture(uint64_t) override { return m_outputs; }
    bool WantsAudio() override { return false; }
    void OnFrame(const pc::Frame&) override {
        ++retraces;
        // The last column of the pass has entered: a key ends the loop after this frame.
        if (!m_tapped && op::BannerColumn == op::kBannerColumns) {
            m_tapped = true;
            pc::Keyboard& keyboard = m_machine->Keyboard();
            keyboard.Press({0x39, false});
            m_machine->Events().Schedule(m_machine->Now() + 40 * pc::kNsPerMs, [&keyboard] {
                keyboard.Release({0x39, false});
            });
        }
    }
    uint64_t retraces = 0;

private:
    pc::Machine* m_machine = nullptr;
    bool m_outputs;
    bool m_tapped = false;
};

void BM_OpalineWholeBannerPass(benchmark::State& state) {
    double machine_s = 0;
    double wall_s = 0;
    uint64_t retraces = 0;
    for (auto _ : state) {
        Script script(state.range(0) != 0);
        pc::MachineConfig config;
        config.sound_blaster = false;
        config.clock_seconds = 45296;
        pc::Machine machine(config, &script);
        script.Bind(machine);
        const auto start = std::chrono::steady_clock::now();
        const int status = machine.Run(&op::Main);
        wall_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        machine_s += static_cast<double>(machine.Now()) / 1e9;
        retraces += script.retraces;
        if (status != 0 || op::BannerColumn != op::kBannerColumns) {
            state.SkipWithError("the run did not go through the banner");
        }
    }
    state.counters["machine_s"] = machine_s / static_cast<double>(state.iterations());
    state.counters["retraces"] =
        static_cast<double>(retraces) / static_cast<double>(state.iterations());
    state.counters["x_realtime"] = machine_s / wall_s;
}
BENCHMARK(BM_OpalineWholeBannerPass)
    ->ArgNames({"outputs"})
    ->Args({0})
    ->Args({1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

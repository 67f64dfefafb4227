// TAPESTRY headless through the whole text and back: the text scrolls down to its end, up to
// the top, and Escape fades out. Reports how many seconds of machine time pass per second of
// wall time (x_realtime), with the Sound Blaster and with the speaker: without outputs (a plain
// headless run), with the sound mixed (as for --wav), with every frame's picture drawn (as a
// window or a video needs), and with both.
#include <benchmark/benchmark.h>

#include <chrono>

#include "platform/pc/board/keyboard.h"
#include "platform/pc/machine.h"
#include "programs/tapestry/tapestry.h"

namespace {

namespace tap = programs::tapestry;

class Script : public pc::HostHooks {
public:
    Script(bool pictures, bool audio) : m_pictures(pictures), m_audio(audio) {}
    void Bind(pc::Machine& machine) { m_machine = &machine; }
    // Without outputs the run is what a headless run without screenshots or WAV is: no picture
    // is drawn and no sound mixed.
    bool WantsFramePicture(uint64_t) override { return m_pictures; }
    bool WantsAudio() override { return m_audio; }
    void OnFrame(const pc::Frame& frame) override {
        ++frames;
        if (frame.number == 3) Tap({0x39, false});  // Space: start
        if (m_phase == 0 && tap::ScrollRow == tap::kLastScrollRow) {
            Tap({0x48, true});  // Up
            m_phase = 1;
        } else if (m_phase == 1 && tap::ScrollRow == tap::kFirstScrollRow) {
            Tap({0x01, false});  // Escape
            m_phase = 2;
        }
    }
    uint64_t frames = 0;

private:
    void Tap(pc::KeyCode key) {
        pc::Keyboard& keyboard = m_machine->Keyboard();
        keyboard.Press(key);
        m_machine->Events().Schedule(m_machine->Now() + 40 * pc::kNsPerMs,
                                     [&keyboard, key] { keyboard.Release(key); });
    }
    pc::Machine* m_machine = nullptr;
    int m_phase = 0;
    bool m_pictures;
    bool m_audio;
};

void BM_TapestryWholeTextAndBack(benchmark::State& state) {
    double machine_s = 0;
    double wall_s = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        Script script(state.range(1) != 0, state.range(2) != 0);
        pc::MachineConfig config;
        config.sound_blaster = state.range(0) != 0;
        config.clock_seconds = 45296;
        config.data_dir = KIT_BIN_DIR;
        pc::Machine machine(config, &script);
        script.Bind(machine);
        const auto start = std::chrono::steady_clock::now();
        const int status = machine.Run(&tap::Main);
        wall_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        machine_s += static_cast<double>(machine.Now()) / 1e9;
        frames += script.frames;
        if (status != 0 || tap::ScrollRow != tap::kFirstScrollRow)
            state.SkipWithError("the run did not go through the text");
    }
    state.counters["machine_s"] = machine_s / static_cast<double>(state.iterations());
    state.counters["frames"] =
        static_cast<double>(frames) / static_cast<double>(state.iterations());
    state.counters["x_realtime"] = machine_s / wall_s;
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

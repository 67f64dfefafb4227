// What the benches of whole program runs share: a host that looks at the frames or not, listens
// or not, counts the frames and taps keys as a user would; and the measured runs, each on a fresh
// machine, reported as machine seconds per wall second (x_realtime).
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/pc/board/keyboard.h"
#include "platform/pc/machine.h"

namespace bench {

// The host of a program bench. A program's script overrides OnFrameSeen to press its keys.
class BenchHost : public pc::HostHooks {
public:
    BenchHost(bool pictures, bool audio) : m_pictures(pictures), m_audio(audio) {}
    void Bind(pc::Machine& machine) { m_machine = &machine; }
    // Without pictures and sound the run is what a headless run without screenshots or a WAV
    // is: no picture is drawn and no sound mixed.
    bool WantsFramePicture(uint64_t, pc::TimeNs) override { return m_pictures; }
    bool WantsAudio() override { return m_audio; }
    void OnFrame(const pc::Frame& frame) final {
        ++frames;
        OnFrameSeen(frame);
    }
    uint64_t frames = 0;

protected:
    virtual void OnFrameSeen(const pc::Frame& /*frame*/) {}
    // The key goes down now and up 40 ms of machine time later.
    void Tap(pc::KeyCode key) {
        pc::Keyboard& keyboard = m_machine->Keyboard();
        keyboard.Press(key);
        m_machine->Events().Schedule(m_machine->Now() + 40 * pc::kNsPerMs,
                                     [&keyboard, key] { keyboard.Release(key); });
    }

private:
    pc::Machine* m_machine = nullptr;
    bool m_pictures;
    bool m_audio;
};

// Runs program_main once per iteration of state, each time on a fresh machine with config and
// the host that make_host gives (a std::unique_ptr to a BenchHost). went_through(status, host)
// says whether the run did what the bench measures; one that did not is reported as the error
// `failure`. Counters: machine_s (machine seconds of a run), the frames of a run (under
// frames_name) and x_realtime.
template <typename MakeHost, typename WentThrough>
void MeasureProgramRuns(benchmark::State& state, const pc::MachineConfig& config,
                        void (*program_main)(), MakeHost make_host, WentThrough went_through,
                        const char* failure, const char* frames_name = "frames") {
    double machine_s = 0;
    double wall_s = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        auto host = make_host();
        pc::Machine machine(config, host.get());
        host->Bind(machine);
        const auto start = std::chrono::steady_clock::now();
        const int status = machine.Run(program_main);
        wall_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        machine_s += static_cast<double>(machine.Now()) / 1e9;
        frames += host->frames;
        if (!went_through(status, *host)) state.SkipWithError(failure);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["machine_s"] = machine_s / iterations;
    state.counters[frames_name] = static_cast<double>(frames) / iterations;
    state.counters["x_realtime"] = machine_s / wall_s;
}

}  // namespace bench

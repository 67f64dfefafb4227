// Frames the VGA renders per wall second, against a plain copy of the same output pixels.
// Rendering must not be what limits a headless run: one frame should cost no more than a few
// copies of its pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kit/graphics/mode_y.h"
#include "platform/pc/machine.h"
#include "platform/pc/vga/vga.h"
#include "platform/platform.h"

namespace {

using kit::graphics::SetModeY;
using kit::graphics::WaitRetrace;

void Fill() {
    for (int plane = 0; plane < 4; ++plane) {
        platform::Out16(0x3c4, static_cast<uint16_t>((1 << plane) << 8 | 0x02));
        for (uint32_t a = 0; a < 0x10000; ++a)
            platform::PokeB(0xa000, static_cast<uint16_t>(a), static_cast<uint8_t>(a * 3 + plane));
    }
    platform::Out16(0x3c4, 0x0f02);
}

// Frames through the machine. Polled: the kit's WaitRetrace, a declared wait on 3DAh, goes to
// the retrace, whose event renders the frame. Unpolled: the clock runs from retrace to retrace,
// so the time is the renderer's alone.
void RunFrames(benchmark::State& state, void (*set_mode)(), bool polled) {
    pc::Machine machine;
    set_mode();
    Fill();
    WaitRetrace();
    for (auto _ : state) {
        if (polled) {
            WaitRetrace();
        } else {
            const uint64_t frames = machine.RetraceCount();
            while (machine.RetraceCount() == frames)
                machine.RunUntil(machine.Events().NextEventNs());
        }
    }
    const pc::Frame& frame = machine.Vga().LastFrame();
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["pixels"] = frame.width * frame.height;
}

void BM_Frame360x480(benchmark::State& state) { RunFrames(state, SetModeY, false); }
void BM_Frame320x400(benchmark::State& state) {
    RunFrames(
        state, [] { platform::BiosSetVideoMode(0x13); }, false);
}
void BM_Frame720x400Text(benchmark::State& state) {
    RunFrames(
        state, [] {}, false);
}
void BM_PolledFrame360x480(benchmark::State& state) { RunFrames(state, SetModeY, true); }
void BM_PolledFrame320x400(benchmark::State& state) {
    RunFrames(
        state, [] { platform::BiosSetVideoMode(0x13); }, true);
}

// The yardstick: copying the output pixels of one frame.
void CopyPixels(benchmark::State& state) {
    const auto count = static_cast<size_t>(state.range(0));
    // One buffer for both, the halves a little apart, so that the copy does not run into
    // the aliasing of two page-aligned blocks.
    std::vector<uint32_t> buffer(2 * count + 16, 0x123456);
    const uint32_t* from = buffer.data();
    uint32_t* to = buffer.data() + count + 16;
    for (auto _ : state) {
        std::memcpy(to, from, count * sizeof(uint32_t));
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_Frame360x480)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame320x400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame720x400Text)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PolledFrame360x480)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PolledFrame320x400)->Unit(benchmark::kMicrosecond);
BENCHMARK(CopyPixels)
    ->Arg(360 * 480)
    ->Arg(320 * 400)
    ->Arg(720 * 400)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

// The processor's share of presenting a frame where rendering is on the processor: one pass of
// sharp scaling from the frame's scan-line resolution to the window's picture. A frame takes
// 1/70 s at most (mode 13h and text mode); the figure per frame says what part of that goes here.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "host/common/sharp_scaler.h"

namespace {

void BM_SharpScale(benchmark::State& state) {
    const int src_w = static_cast<int>(state.range(0));
    const int src_h = static_cast<int>(state.range(1));
    const int dst_w = static_cast<int>(state.range(2));
    const int dst_h = static_cast<int>(state.range(3));
    std::vector<uint32_t> frame(static_cast<size_t>(src_w) * src_h);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint32_t>(i * 2654435761u) & 0xffffff;
    std::vector<uint32_t> picture(static_cast<size_t>(dst_w) * dst_h);
    host::SharpScaler scaler;
    scaler.Prepare(src_w, src_h, dst_w, dst_h);
    for (auto _ : state) {
        scaler.Scale(frame.data(), picture.data(), dst_w);
        benchmark::DoNotOptimize(picture.data());
    }
    state.SetItemsProcessed(state.iterations() * dst_w * dst_h);
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Mode 13h, mode Y and text mode at scale 1 and 2, and text mode fullscreen at 1080p.
BENCHMARK(BM_SharpScale)
    ->Args({320, 400, 640, 480})
    ->Args({360, 480, 640, 480})
    ->Args({720, 400, 640, 480})
    ->Args({320, 400, 1280, 960})
    ->Args({360, 480, 1280, 960})
    ->Args({720, 400, 1280, 960})
    ->Args({720, 400, 1440, 1080});

}  // namespace

BENCHMARK_MAIN();

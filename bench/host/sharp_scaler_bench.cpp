// The processor's share of presenting a frame where rendering is on the processor: one pass of
// sharp scaling from the frame's scan-line resolution to the window's picture. A frame takes
// 1/70 s at most (mode 13h and text mode); the figure per frame says what part of that goes here.
// BM_SharpScale scales a picture of colours (as the video writer does) on the plain path (0) and
// on the fastest this processor has (1); BM_SharpScaleFrame a frame of DAC indices straight from
// its pixels, as the window does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "host/common/frame_changes.h"
#include "host/common/sharp_scaler.h"

namespace {

struct Sizes {
    int src_w, src_h, dst_w, dst_h;
};

Sizes SizesOf(const benchmark::State& state) {
    return {static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
            static_cast<int>(state.range(2)), static_cast<int>(state.range(3))};
}

void Count(benchmark::State& state, const Sizes& s) {
    state.SetItemsProcessed(state.iterations() * s.dst_w * s.dst_h);
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SharpScale(benchmark::State& state) {
    const Sizes s = SizesOf(state);
    std::vector<uint32_t> frame(static_cast<size_t>(s.src_w) * s.src_h);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint32_t>(i * 2654435761u) & 0xffffff;
    std::vector<uint32_t> picture(static_cast<size_t>(s.dst_w) * s.dst_h);
    host::SharpScaler scaler(state.range(4) ? host::SharpScaler::Path::kFastest
                                            : host::SharpScaler::Path::kPlain);
    scaler.Prepare(s.src_w, s.src_h, s.dst_w, s.dst_h);
    for (auto _ : state) {
        scaler.Scale(frame.data(), picture.data(), s.dst_w);
        benchmark::DoNotOptimize(picture.data());
    }
    Count(state, s);
}

void BM_SharpScaleFrame(benchmark::State& state) {
    const Sizes s = SizesOf(state);
    pc::Frame frame;
    frame.width = s.src_w;
    frame.height = s.src_h;
    frame.pixels.BeginIndexed(s.src_w, s.src_h);
    std::vector<uint32_t> palette(256);
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = static_cast<uint32_t>(i * 2654435761u) & 0xffffff;
    for (int y = 0; y < s.src_h; ++y) {
        uint8_t* row = frame.pixels.Row(y, s.src_w);
        for (int x = 0; x < s.src_w; ++x) row[x] = static_cast<uint8_t>(x * 7 + y * 13);
        frame.pixels.SetLineColours(y, palette.data(), 1);
    }
    std::vector<uint32_t> picture(static_cast<size_t>(s.dst_w) * s.dst_h);
    host::SharpScaler scaler;
    scaler.Prepare(s.src_w, s.src_h, s.dst_w, s.dst_h);
    for (auto _ : state) {
        scaler.Scale(frame, picture.data(), s.dst_w);
        benchmark::DoNotOptimize(picture.data());
    }
    Count(state, s);
}

// What the window does with each frame of a scroller: finds what changed since the frame before
// and scales only that. Two frames in turn, which differ in half of their rows, in a span of 140
// columns of each (as TAPESTRY's text scrolling by); the figure is per frame.
void BM_SharpScaleChanges(benchmark::State& state) {
    const Sizes s = SizesOf(state);
    std::vector<uint32_t> palette(256);
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = static_cast<uint32_t>(i * 2654435761u) & 0xffffff;
    pc::Frame frames[2];
    for (int f = 0; f < 2; ++f) {
        pc::Frame& frame = frames[f];
        frame.width = s.src_w;
        frame.height = s.src_h;
        frame.pixels.BeginIndexed(s.src_w, s.src_h);
        for (int y = 0; y < s.src_h; ++y) {
            uint8_t* row = frame.pixels.Row(y, s.src_w);
            for (int x = 0; x < s.src_w; ++x) {
                const bool moving = y >= s.src_h / 4 && y < s.src_h * 3 / 4 && x >= s.src_w / 3 &&
                                    x < s.src_w / 3 + 140 && x % 4 == 0;
                row[x] = static_cast<uint8_t>(x * 7 + y * 13 + (moving ? f : 0));
            }
            frame.pixels.SetLineColours(y, palette.data(), 1);
        }
    }
    std::vector<uint32_t> picture(static_cast<size_t>(s.dst_w) * s.dst_h);
    host::SharpScaler scaler;
    scaler.Prepare(s.src_w, s.src_h, s.dst_w, s.dst_h);
    host::FrameChanges changes;
    for (auto _ : state) {
        for (const pc::Frame& frame : frames) {
            changes.Note(frame);
            scaler.Scale(frame, picture.data(), s.dst_w, changes.Changed().data());
        }
        benchmark::DoNotOptimize(picture.data());
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["us_per_frame"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 2,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

// Mode 13h, mode Y and text mode at scale 1 and 2, and text mode fullscreen at 1080p.
void Windows(benchmark::internal::Benchmark* bench, bool paths) {
    for (int path = 0; path < (paths ? 2 : 1); ++path) {
        for (const Sizes& s :
             {Sizes{320, 400, 640, 480}, Sizes{360, 480, 640, 480}, Sizes{720, 400, 640, 480},
              Sizes{320, 400, 1280, 960}, Sizes{360, 480, 1280, 960}, Sizes{720, 400, 1280, 960},
              Sizes{720, 400, 1440, 1080}}) {
            if (paths)
                bench->Args({s.src_w, s.src_h, s.dst_w, s.dst_h, path});
            else
                bench->Args({s.src_w, s.src_h, s.dst_w, s.dst_h});
        }
    }
}

BENCHMARK(BM_SharpScale)->Apply([](benchmark::internal::Benchmark* b) { Windows(b, true); });
BENCHMARK(BM_SharpScaleFrame)->Apply([](benchmark::internal::Benchmark* b) { Windows(b, false); });
BENCHMARK(BM_SharpScaleChanges)->Args({360, 480, 640, 480})->Args({360, 480, 1280, 960});

}  // namespace

BENCHMARK_MAIN();

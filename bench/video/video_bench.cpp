// The cost of a video: what a frame costs the writer's threads end to end (sharp scaling, colour
// conversion, encoding and writing: frames per second of the whole pipeline, the machine
// handing frames over as fast as the writer takes them), what the machine's thread spends on
// each frame it hands over when the writer keeps up (a copy, as in the window), and a headless
// TAPESTRY run through the whole text and back with --video, in machine seconds per wall second
// (x_realtime).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/common/video_writer.h"
#include "host/headless/headless_host.h"
#include "platform/pc/board/keyboard.h"
#include "platform/pc/machine.h"
#include "programs/tapestry/program_info.h"
#include "programs/tapestry/tapestry.h"

namespace {

namespace fs = std::filesystem;
namespace tap = programs::tapestry;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

fs::path OutputFile(const char* name) {
    return fs::temp_directory_path() / ("video_bench_" + std::to_string(::getpid()) + name);
}

// TAPESTRY's frames from its start through two seconds of the scroller: the text screen at
// 720 x 400, then mode Y at 360 x 480, as the machine hands them over.
const std::vector<pc::Frame>& TapestryFrames() {
    static const std::vector<pc::Frame> frames = [] {
        struct Collect : pc::HostHooks {
            pc::Machine* machine = nullptr;
            std::vector<pc::Frame> frames;
            void OnFrame(const pc::Frame& frame) override {
                frames.push_back(frame);
                if (frame.number == 3) machine->Keyboard().Press({0x39, false});
                if (frame.number == 6) machine->Keyboard().Release({0x39, false});
                if (frames.size() == 200) throw pc::PowerOff{};
            }
        } collect;
        pc::MachineConfig config;
        config.clock_seconds = 45296;
        config.data_dir = KIT_BIN_DIR;
        pc::Machine machine(config, &collect);
        collect.machine = &machine;
        machine.Run(&tap::Main);
        return collect.frames;
    }();
    return frames;
}

// Frames through the writer, with 16.7 ms of sound after each: as fast as it takes them, or
// (paced) one every 16.7 ms of wall time, as the window hands them over.
void BM_VideoWriter(benchmark::State& state) {
    const bool paced = state.range(3) != 0;
    const bool mkv = state.range(0) != 0;
    host::VideoSettings settings;
    settings.file = OutputFile(mkv ? ".mkv" : ".mp4").string();
    settings.format = mkv ? host::VideoFormat::kMkv : host::VideoFormat::kMp4;
    settings.width = static_cast<int>(state.range(1));
    settings.height = static_cast<int>(state.range(2));
    const std::vector<pc::Frame>& frames = TapestryFrames();
    const std::vector<int16_t> sound(800, 0);
    double handing_s = 0;
    double total_s = 0;
    uint64_t written = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        std::string error;
        std::unique_ptr<host::VideoSink> sink = host::OpenVideoWriter(settings, error);
        if (!sink) {
            state.SkipWithError(error.c_str());
            return;
        }
        pc::TimeNs time_ns = 0;
        for (const pc::Frame& frame : frames) {
            const Clock::time_point hand = Clock::now();
            sink->AddFrame(frame, time_ns);
            sink->AddSound(sound.data(), sound.size());
            handing_s += Seconds(Clock::now() - hand);
            time_ns += 16'683'000;
            if (paced) std::this_thread::sleep_until(hand + std::chrono::microseconds(16'683));
        }
        if (!sink->Close(time_ns)) state.SkipWithError(sink->Error().c_str());
        total_s += Seconds(Clock::now() - start);
        written += frames.size();
    }
    if (paced) {
        state.counters["machine_ms_per_frame"] = 1e3 * handing_s / static_cast<double>(written);
    } else {
        state.counters["ms_per_frame"] = 1e3 * total_s / static_cast<double>(written);
        state.counters["frames_per_s"] = static_cast<double>(written) / total_s;
    }
    state.counters["file_MB"] = static_cast<double>(fs::file_size(settings.file)) / 1e6;
    fs::remove(settings.file);
}
BENCHMARK(BM_VideoWriter)
    ->ArgNames({"mkv", "w", "h", "paced"})
    ->Args({0, 1440, 1080, 0})
    ->Args({1, 1440, 1080, 0})
    ->Args({0, 640, 480, 0})
    ->Args({1, 640, 480, 0})
    ->Args({0, 1440, 1080, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// TAPESTRY headless through the whole text and back (as bench/tapestry does), with a video
// (0: none, 1: mp4, 2: mkv) at 1440 x 1080 and its sound.
void BM_TapestryWholeTextWithVideo(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const fs::path file = OutputFile(kind == 2 ? ".mkv" : ".mp4");
    double machine_s = 0;
    double wall_s = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        host::HostOptions options;
        options.machine.clock_seconds = 45296;
        options.machine.data_dir = KIT_BIN_DIR;
        if (kind != 0) options.video_file = file.string();
        pc::Machine* machine = nullptr;
        int phase = 0;
        std::string text;
        host::HeadlessObserver observer;
        observer.text = &text;
        observer.on_start = [&machine](pc::Machine& m) { machine = &m; };
        auto tap_key = [&machine](pc::KeyCode key) {
            pc::Keyboard& keyboard = machine->Keyboard();
            keyboard.Press(key);
            machine->Events().Schedule(machine->Now() + 40 * pc::kNsPerMs,
                                       [&keyboard, key] { keyboard.Release(key); });
        };
        observer.on_frame = [&](const pc::Frame& frame) {
            ++frames;
            if (frame.number == 3) tap_key({0x39, false});  // Space: start
            if (phase == 0 && tap::ScrollRow == tap::kLastScrollRow) {
                tap_key({0x48, true});  // Up
                phase = 1;
            } else if (phase == 1 && tap::ScrollRow == tap::kFirstScrollRow) {
                tap_key({0x01, false});  // Escape
                phase = 2;
            }
        };
        pc::TimeNs end_ns = 0;
        observer.on_end = [&end_ns](pc::Machine& m, int) { end_ns = m.Now(); };
        const Clock::time_point start = Clock::now();
        const int status = host::RunHeadless(tap::kProgramInfo, options, observer);
        wall_s += Seconds(Clock::now() - start);
        machine_s += static_cast<double>(end_ns) / 1e9;
        if (status != 0 || phase != 2) state.SkipWithError("the run did not go through the text");
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["machine_s"] = machine_s / runs;
    state.counters["frames"] = static_cast<double>(frames) / runs;
    state.counters["x_realtime"] = machine_s / wall_s;
    if (kind != 0) state.counters["file_MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
    fs::remove(file);
}
BENCHMARK(BM_TapestryWholeTextWithVideo)
    ->ArgNames({"video"})
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

// The programs as headless runs, each with the host options of its row: machine seconds per
// wall second (x_realtime) without outputs (a plain --headless run), with --wav (the sound mixed
// and written), with every frame's picture drawn (what a window or a video needs), and with that
// and the inspector watching every frame (what the window's open inspector asks of the machine,
// its drawing aside). A program's bench is one row of kRuns (and its program_info.h include).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "host/common/options.h"
#include "host/common/run_session.h"
#include "host/headless/headless_host.h"
#include "platform/pc/machine.h"
#include "programs/colossus/program_info.h"
#include "programs/figures/program_info.h"
#include "programs/opaline/program_info.h"
#include "programs/skimmer/program_info.h"
#include "programs/tapestry/program_info.h"

namespace {

struct ProgramBench {
    const char* name;
    const host::ProgramInfo* program;
    const char* options;  // host options, separated by single spaces
};

const ProgramBench kRuns[] = {
    {"tapestry", &programs::tapestry::kProgramInfo,
     "--clock 45296 --keys 1:Space,40:Up,80:Esc --seconds 90"},
    {"figures", &programs::figures::kProgramInfo, "--clock 45296 --keys 80:Space --seconds 90"},
    {"skimmer", &programs::skimmer::kProgramInfo,
     "--clock 45296 --keys 1:Space,30:Up,45:Esc --seconds 60 -- " KIT_SOURCE_DIR
     "/tests/programs/golden/lister.txt"},
    {"opaline", &programs::opaline::kProgramInfo, "--clock 45296 --keys 80:Space --seconds 90"},
    {"colossus", &programs::colossus::kProgramInfo, "--clock 45296 --sound sb"},
};

enum class Outputs { kNone, kWav, kPictures, kInspected };

host::HostOptions Options(const ProgramBench& run, const std::string& wav) {
    std::vector<std::string> words{run.name, "--headless"};
    std::istringstream in(run.options);
    for (std::string word; in >> word;) words.push_back(word);
    if (!wav.empty()) {
        // Before the program's own arguments.
        const auto at = std::find(words.begin(), words.end(), std::string("--"));
        words.insert(words.insert(at, wav), "--wav");
    }
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    host::HostOptions options;
    std::string error;
    if (!host::ParseOptions(static_cast<int>(words.size()), argv.data(), options, error)) {
        std::fprintf(stderr, "%s: %s\n", run.name, error.c_str());
    }
    options.machine.data_dir = KIT_BIN_DIR;
    return options;
}

// What a window shows: every frame's picture, no sound; with the inspector, the sound too.
class PictureView : public host::RunView {
public:
    explicit PictureView(bool listens) : m_listens(listens) {}
    bool LooksAtFrames() const override { return true; }
    bool ListensToSound() const override { return m_listens; }
    void OnText(std::string_view) override {}

private:
    bool m_listens;
};

void BM_Program(benchmark::State& state, const ProgramBench& run, Outputs outputs) {
    const std::string wav = outputs == Outputs::kWav
                                ? "/tmp/programs_bench_" + std::to_string(::getpid()) + ".wav"
                                : "";
    const host::HostOptions options = Options(run, wav);
    double machine_s = 0;
    double wall_s = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pc::TimeNs end_ns = 0;
        int status = 0;
        if (outputs == Outputs::kPictures || outputs == Outputs::kInspected) {
            const bool inspected = outputs == Outputs::kInspected;
            PictureView view(inspected);
            host::RunSession session(*run.program, options, view, 10 * pc::kNsPerMs);
            if (inspected) session.SetInspecting(true);
            status = session.Run();
            end_ns = session.Machine().Now();
        } else {
            std::string text;
            host::HeadlessObserver observer;
            observer.text = &text;
            observer.on_end = [&end_ns](pc::Machine& machine, int) { end_ns = machine.Now(); };
            status = host::RunHeadless(*run.program, options, observer);
        }
        wall_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        machine_s += static_cast<double>(end_ns) / 1e9;
        if (status != 0) state.SkipWithError("the run failed");
    }
    if (!wav.empty()) std::remove(wav.c_str());
    state.counters["machine_s"] = machine_s / static_cast<double>(state.iterations());
    state.counters["x_realtime"] = machine_s / wall_s;
}

const bool kRegistered = [] {
    for (const ProgramBench& run : kRuns) {
        const std::string name = run.name;
        benchmark::RegisterBenchmark((name + "/no_outputs").c_str(), BM_Program, run,
                                     Outputs::kNone)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/wav").c_str(), BM_Program, run, Outputs::kWav)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/every_frame_drawn").c_str(), BM_Program, run,
                                     Outputs::kPictures)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/inspected").c_str(), BM_Program, run,
                                     Outputs::kInspected)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();

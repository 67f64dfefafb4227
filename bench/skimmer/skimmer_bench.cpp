// SKIMMER headless through a 999-line file and back: the text scrolls down to its end (13 985
// rows), up to the top under the up arrow, and Escape fades out; about 28 000 frames when
// paced. Reports how many seconds of machine time pass per second of wall time (x_realtime), in
// the paced mode and in the fast mode (Space pressed as the scroll starts), as a plain headless
// run does it (no picture drawn, no sound mixed) and with every picture drawn.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/common/program_bench.h"
#include "programs/skimmer/skimmer.h"

namespace {

namespace sk = programs::skimmer;
namespace fs = std::filesystem;

constexpr int kLines = 999;

// A 999-line DOS text file in a directory of the bench's own.
class ListedFile {
public:
    ListedFile()
        : m_dir(fs::temp_directory_path() / ("skimmer_bench_" + std::to_string(::getpid()))) {
        fs::create_directories(m_dir);
        std::ofstream out(m_dir / "LISTE.TXT", std::ios::binary);
        for (int i = 1; i <= kLines; ++i) {
            out << "Ligne " << i << ": " << std::string(static_cast<size_t>(i % 60), '=') << "\r\n";
        }
    }
    ~ListedFile() { fs::remove_all(m_dir); }
    const fs::path& Dir() const { return m_dir; }

private:
    fs::path m_dir;
};

class Script : public bench::BenchHost {
public:
    Script(bool fast, bool pictures) : BenchHost(pictures, false), m_fast(fast) {}
    bool Finished() const { return m_phase == 3; }

private:
    void OnFrameSeen(const pc::Frame& frame) override {
        if (frame.number == 10) Tap({0x39, false});  // Space: the banner goes
        const bool scrolling = !sk::CounterText.empty();
        if (m_phase == 0 && scrolling) {
            if (m_fast) Tap({0x39, false});  // Space: fast mode
            m_phase = 1;
        } else if (m_phase == 1 && sk::ScrollRow == 14 * kLines - 1) {
            Tap({0x48, true});  // Up
            m_phase = 2;
        } else if (m_phase == 2 && sk::ScrollRow == sk::kTopScrollRow) {
            Tap({0x01, false});  // Escape
            m_phase = 3;
        }
    }
    int m_phase = 0;
    bool m_fast;
};

void BM_SkimmerWholeFileAndBack(benchmark::State& state) {
    const ListedFile file;
    pc::MachineConfig config;
    config.sound_blaster = true;
    config.clock_seconds = 45296;
    config.data_dir = KIT_BIN_DIR;
    config.current_dir = file.Dir().string();
    config.args = {"LISTE.TXT"};
    bench::MeasureProgramRuns(
        state, config, &sk::Main,
        [&] { return std::make_unique<Script>(state.range(0) != 0, state.range(1) != 0); },
        [](int status, const Script& script) {
            return status == 0 && script.Finished() && sk::LineCount == kLines;
        },
        "the run did not go through the file");
}
BENCHMARK(BM_SkimmerWholeFileAndBack)
    ->ArgNames({"fast", "pictures"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();

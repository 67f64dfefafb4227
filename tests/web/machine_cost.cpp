// The machine's work per frame natively, measured as the page measures it in its worker
// (tests/web/measure.mjs): the same run session with every frame drawn and the sound mixed, in
// bursts of one frame each, timed from a burst's start to the end of its frame; the sync period
// is the page's. Flat out, the bursts follow one another at once; with --bursts, each waits for
// the next frame of a 60 Hz display, and the bursts are those the page's pacer sets.
//
//     web_machine_cost [--bursts] --from SECONDS PROGRAM [HOST OPTIONS] [-- ARGUMENTS]
//
// The data files are the build's (build/bin); the current directory is the DOS one. It prints
// the frames that ended after machine time SECONDS, and the time the bursts that started then
// took: "frames N", "busy_ms X", "bursts N", "cut N".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/common/options.h"
#include "host/common/run_session.h"
#include "host/web/page_programs.h"
#include "host/web/web_pacer.h"
#include "platform/pc/machine.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr pc::TimeNs kDisplayPeriodNs = 16'666'667;  // a 60 Hz display, as the browser's

pc::TimeNs WallNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

class CostView : public host::RunView {
public:
    CostView(bool bursts, pc::TimeNs from_ns) : m_bursts(bursts), m_from_ns(from_ns) {}

    bool LooksAtFrames() const override { return true; }
    bool ListensToSound() const override { return true; }
    void OnText(std::string_view /*utf8*/) override {}

    void Start(pc::TimeNs machine_ns) {
        m_display_ns = WallNs();
        StartBurst(machine_ns);
    }

    void OnFrame(const pc::Frame& frame) override {
        if (frame.time_ns > m_from_ns) ++m_frames;
        if (!m_bursts || m_pacer.EndsWithFrame(frame.time_ns, WallNs())) NextBurst(frame.time_ns);
    }

    void OnSync(pc::TimeNs now_ns) override {
        if (m_bursts && m_pacer.BurstDone(now_ns, WallNs())) NextBurst(now_ns);
    }

    void Print() const {
        std::printf("frames %llu\nbusy_ms %.3f\nbursts %llu\ncut %llu\n",
                    static_cast<unsigned long long>(m_frames), static_cast<double>(m_busy_ns) / 1e6,
                    static_cast<unsigned long long>(m_measured_bursts),
                    static_cast<unsigned long long>(m_pacer.GetStats().cut_bursts));
    }

private:
    void NextBurst(pc::TimeNs now_ns) {
        if (m_burst_machine_ns >= m_from_ns) {
            m_busy_ns += WallNs() - m_burst_wall_ns;
            ++m_measured_bursts;
        }
        if (m_bursts) {
            // The next display frame, or the one now if the machine fell behind.
            m_display_ns += kDisplayPeriodNs;
            const pc::TimeNs now = WallNs();
            if (m_display_ns < now) m_display_ns = now;
            std::this_thread::sleep_for(std::chrono::nanoseconds(m_display_ns - now));
        }
        StartBurst(now_ns);
    }

    void StartBurst(pc::TimeNs machine_ns) {
        m_burst_machine_ns = machine_ns;
        m_burst_wall_ns = WallNs();
        if (m_bursts) m_pacer.StartBurst(machine_ns, m_display_ns, m_burst_wall_ns, std::nullopt);
    }

    bool m_bursts;
    pc::TimeNs m_from_ns;
    host::web::WebPacer m_pacer;
    pc::TimeNs m_display_ns = 0;
    pc::TimeNs m_burst_machine_ns = 0;
    pc::TimeNs m_burst_wall_ns = 0;
    pc::TimeNs m_busy_ns = 0;
    uint64_t m_frames = 0;
    uint64_t m_measured_bursts = 0;
};

int Usage() {
    std::fputs(
        "usage: web_machine_cost [--bursts] --from SECONDS PROGRAM [HOST OPTIONS] "
        "[-- ARGUMENTS]\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool bursts = false;
    double from_s = -1;
    int at = 1;
    for (; at < argc; ++at) {
        const std::string_view arg = argv[at];
        if (arg == "--bursts") {
            bursts = true;
        } else if (arg == "--from" && at + 1 < argc) {
            char* end = nullptr;
            from_s = std::strtod(argv[++at], &end);
            if (*end != '\0' || from_s < 0) return Usage();
        } else {
            break;
        }
    }
    if (from_s < 0 || at >= argc) return Usage();
    const host::ProgramInfo* program = nullptr;
    for (const host::ProgramInfo* p : host::web::kPagePrograms) {
        if (std::string_view(argv[at]) == p->name) program = p;
    }
    if (!program) {
        std::fprintf(stderr, "web_machine_cost: no program named '%s'\n", argv[at]);
        return 2;
    }
    host::HostOptions options;
    std::string error;
    if (!host::ParseOptions(argc - at, argv + at, options, error)) {
        std::fprintf(stderr, "web_machine_cost: %s\n", error.c_str());
        return 2;
    }
    options.headless = true;
    options.machine.data_dir = KIT_BIN_DIR;

    CostView view(bursts, static_cast<pc::TimeNs>(from_s * 1e9));
    host::RunSession session(*program, options, view, host::web::WebPacer::kSyncPeriodNs);
    view.Start(session.Machine().Now());
    const int status = session.Run();
    session.Finish(false);
    view.Print();
    return status;
}

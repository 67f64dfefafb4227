#include "host/headless/headless_host.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "host/common/run_session.h"
#include "host/common/video_writer.h"
#include "platform/pc/machine.h"

namespace host {

namespace {

constexpr pc::TimeNs kAudioFlushNs = 10'000'000;

// The signal that asked the run to stop, 0 while none did. The machine runs on this one
// thread: the handler only notes the signal and the next sync powers the machine off.
volatile sig_atomic_t g_stop_signal = 0;

extern "C" void NoteStopSignal(int signal_number) { g_stop_signal = signal_number; }

// SIGINT and SIGTERM end a headless run as the end of --seconds does, with every output
// written, for as long as the run lasts; the handlers that were there before come back after
// it. A second signal while the outputs are written has its default effect (SA_RESETHAND).
class StopSignals {
public:
    StopSignals() {
        g_stop_signal = 0;
        struct sigaction action {};
        action.sa_handler = NoteStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART | SA_RESETHAND;
        sigaction(SIGINT, &action, &m_previous_int);
        sigaction(SIGTERM, &action, &m_previous_term);
    }
    ~StopSignals() {
        sigaction(SIGINT, &m_previous_int, nullptr);
        sigaction(SIGTERM, &m_previous_term, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    static int Caught() { return g_stop_signal; }

private:
    struct sigaction m_previous_int {};
    struct sigaction m_previous_term {};
};

// The headless host shows and plays nothing itself: pictures are drawn only while a
// screenshot is owed and the sound mixed only for the sound file (the session's outputs). The
// console text goes to standard output, or to the observer's string. A stop signal powers the
// machine off at the next sync.
class HeadlessView : public RunView {
public:
    HeadlessView(std::string* text, std::function<void(const pc::Frame&)> on_frame)
        : m_text(text), m_on_frame(std::move(on_frame)) {}
    void OnFrame(const pc::Frame& frame) override {
        if (m_on_frame) m_on_frame(frame);
    }
    void OnText(std::string_view utf8) override {
        if (m_text) {
            m_text->append(utf8);
        } else {
            RunView::OnText(utf8);
        }
    }
    void OnSync(pc::TimeNs) override {
        if (StopSignals::Caught() != 0) throw pc::PowerOff{};
    }

private:
    std::string* m_text;
    std::function<void(const pc::Frame&)> m_on_frame;
};

}  // namespace

int RunHeadless(const ProgramInfo& program, const HostOptions& options) {
    return RunHeadless(program, options, HeadlessObserver{});
}

int RunHeadless(const ProgramInfo& program, const HostOptions& options,
                const HeadlessObserver& observer) {
    HostOptions run_options = options;
    run_options.headless = true;
    StopSignals signals;
    HeadlessView view(observer.text, observer.on_frame);
    RunSession session(program, run_options, view, kAudioFlushNs, OpenVideoWriter);
    // A long capture tells how far it has come, on a terminal only (a log keeps no such lines).
    if (session.RecordsVideo() && ::isatty(STDERR_FILENO)) session.ShowVideoProgress(stderr);
    if (observer.on_start) observer.on_start(session.Machine());
    const int status = session.Run();
    if (observer.on_end) observer.on_end(session.Machine(), status);
    const bool written = session.Finish(true);
    // A run stopped by a signal reports it as a shell does: 128 + the signal's number.
    if (const int stop = StopSignals::Caught(); stop != 0) return 128 + stop;
    // An output that could not be written fails a run that would otherwise have succeeded.
    if (!written && status == 0) return 1;
    return status;
}

}  // namespace host

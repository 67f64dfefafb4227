#include "host/headless/headless_host.h"

#include "host/common/run_session.h"
#include "platform/pc/machine.h"

namespace host {

namespace {

constexpr pc::TimeNs kAudioFlushNs = 10'000'000;

// The headless host shows and plays nothing itself: pictures are drawn only while a
// screenshot is owed and the sound mixed only for the WAV (the session's outputs). The console
// text goes to standard output, or to the observer's string.
class HeadlessView : public RunView {
public:
    explicit HeadlessView(std::string* text) : m_text(text) {}
    void OnText(std::string_view utf8) override {
        if (m_text) {
            m_text->append(utf8);
        } else {
            RunView::OnText(utf8);
        }
    }

private:
    std::string* m_text;
};

}  // namespace

int RunHeadless(const ProgramInfo& program, const HostOptions& options) {
    return RunHeadless(program, options, HeadlessObserver{});
}

int RunHeadless(const ProgramInfo& program, const HostOptions& options,
                const HeadlessObserver& observer) {
    HostOptions run_options = options;
    run_options.headless = true;
    HeadlessView view(observer.text);
    RunSession session(program, run_options, view, kAudioFlushNs);
    if (observer.on_start) observer.on_start(session.Machine());
    const int status = session.Run();
    if (observer.on_end) observer.on_end(session.Machine(), status);
    // An output that could not be written fails a run that would otherwise have succeeded.
    if (!session.Finish(true) && status == 0) return 1;
    return status;
}

}  // namespace host

#include "host/common/run_session.h"

#include <cstdio>

namespace host {

void RunView::OnText(std::string_view utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

RunSession::RunSession(const ProgramInfo& program, const HostOptions& options, RunView& view,
                       pc::TimeNs sync_period_ns)
    : m_program(program), m_options(options), m_view(view), m_outputs(m_options) {
    m_machine = std::make_unique<pc::Machine>(MakeMachineConfig(program, m_options), this);
    m_keys = std::make_unique<KeyScript>(*m_machine, m_options.keys);
    m_outputs.Bind(*m_machine, *m_keys);
    m_machine->SetSyncPeriod(sync_period_ns);
    if (m_options.seconds) {
        m_machine->SchedulePowerOff(static_cast<pc::TimeNs>(*m_options.seconds * 1e9 + 0.5));
    }
}

int RunSession::Run() {
    if (m_options.frames && *m_options.frames == 0) return 0;
    return m_machine->Run(m_program.main);
}

void RunSession::OnFrame(const pc::Frame& frame) {
    m_view.OnFrame(frame);
    m_outputs.OnFrame(frame);
}

void RunSession::OnAudio(const int16_t* samples, size_t count) {
    m_view.OnAudio(samples, count);
    m_outputs.OnAudio(samples, count);
}

}  // namespace host

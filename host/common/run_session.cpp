#include "host/common/run_session.h"

#include <stdio_ext.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/pc/firmware/files.h"

namespace host {

namespace {

// "301.2": machine time in seconds, to a tenth.
std::string SecondsText(pc::TimeNs time_ns) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(time_ns) / 1e9);
    return text;
}

}  // namespace

void RunView::OnText(std::string_view utf8) {
    if (m_echo_failed) return;
    errno = 0;
    if (std::fwrite(utf8.data(), 1, utf8.size(), stdout) != utf8.size() ||
        std::fflush(stdout) != 0) {
        m_echo_failed = true;
        const int error = errno;
        std::fprintf(stderr, "%s: cannot write the text to standard output: %s\n", m_program,
                     error != 0 ? std::strerror(error) : "write error");
        // The text that could not be written is dropped, so that it is not reported again
        // when standard output is flushed at the end.
        __fpurge(stdout);
        std::clearerr(stdout);
    }
}

RunSession::RunSession(const ProgramInfo& program, const HostOptions& options, RunView& view,
                       pc::TimeNs sync_period_ns, VideoOpener video)
    : m_program(program),
      m_options(options),
      m_view(view),
      m_inspector(program.name),
      m_outputs(program.name, m_options, m_displayed, std::move(video)),
      m_sound_end([this](const int16_t* samples, size_t count) { SendSound(samples, count); }) {
    m_view.m_program = program.name;
    // Every output is checked before the machine starts, so that a long run does not end in
    // an error that was known at its start.
    m_outputs_open = m_outputs.Open();
    pc::MachineConfig config = MakeMachineConfig(program, m_options);
    if (m_outputs_open && m_options.from_desktop && program.text_file_argument)
        UseDosTextCopy(config);
    m_machine = std::make_unique<pc::Machine>(std::move(config), this);
    m_machine->Keyboard().SetInputObserver([this](const pc::KeyInput& input) { OnKey(input); });
    m_keys = std::make_unique<KeyScript>(*m_machine, m_options.keys);
    m_outputs.Bind(*m_machine, *m_keys, m_inspector);
    if (m_outputs.WantsInspections()) m_inspector.Attach(*m_machine);
    m_machine->SetSyncPeriod(sync_period_ns);
    if (m_options.seconds) {
        m_machine->SchedulePowerOff(static_cast<pc::TimeNs>(*m_options.seconds * 1e9 + 0.5));
    }
    m_default_limit = m_options.headless && !m_options.seconds && !m_options.frames;
    if (m_default_limit) m_keys->OnAllSent([this] { StartDefaultLimit(true); });
}

void RunSession::UseDosTextCopy(pc::MachineConfig& config) {
    if (config.args.empty()) return;
    // The file the program will open: its argument looked up as DOS looks it up.
    pc::Files files;
    files.Reset(config.current_dir, config.data_dir);
    for (const std::string& dir : config.more_data_dirs) files.AddDataDirectory(dir);
    const std::string file = files.Resolve(config.args[0]);
    if (file.empty()) return;
    std::string error;
    switch (m_text_copy.Make(file, error)) {
        case DosTextCopy::Result::kNotNeeded:
            return;
        case DosTextCopy::Result::kMade:
            m_outputs.Note(config.args[0] +
                           " has Unix line ends (LF); it is listed from a copy with DOS line "
                           "ends (CR LF)");
            config.args[0] = m_text_copy.Path();
            return;
        case DosTextCopy::Result::kFailed:
            m_outputs.Note(config.args[0] +
                           " has Unix line ends (LF), and no copy with DOS line "
                           "ends could be made (" +
                           error + "); it is listed as it is");
            return;
    }
}

void RunSession::StartDefaultLimit(bool after_keys) {
    m_limit_ns = m_machine->Now() + kDefaultLimitNs;
    m_machine->Events().Schedule(m_limit_ns, [this] {
        m_limit_reached = true;
        throw pc::PowerOff{};
    });
    m_outputs.Note(std::string(after_keys ? "the scripted keys are all sent; without --seconds "
                                            "or --frames this headless run stops "
                                          : "without --seconds or --frames this headless run "
                                            "stops ") +
                   std::to_string(kDefaultLimitNs / pc::kNsPerSecond) +
                   " s of machine time later, at " + SecondsText(m_limit_ns) +
                   " s; --seconds S or --frames N sets its length");
}

int RunSession::Run() {
    if (!m_outputs_open) return 1;
    if (m_options.frames && *m_options.frames == 0) return 0;
    if (m_default_limit && m_options.keys.empty()) StartDefaultLimit(false);
    const int status = m_machine->Run(m_program.main);
    m_sound_end.Finish();
    if (m_limit_reached) {
        m_outputs.Note("note: the run stopped at its default limit, at " + SecondsText(m_limit_ns) +
                       " s of machine time");
    }
    return status;
}

bool RunSession::Finish(bool note_late) {
    const bool written = m_outputs.Finish(note_late);
    return written && !m_view.TextEchoFailed();
}

void RunSession::SetInspecting(bool on) {
    if (on) {
        m_inspector.Attach(*m_machine);
    } else if (!m_outputs.WantsInspections()) {
        m_inspector.Detach();
    }
}

void RunSession::OnFrame(const pc::Frame& frame) {
    m_displayed.Take(frame);
    if (m_inspector.Attached()) {
        m_outputs.BeforeInspectorFrame();
        m_inspector.OnFrame(frame);
    }
    m_view.OnFrame(frame);
    m_outputs.OnFrame(frame);
}

void RunSession::OnKey(const pc::KeyInput& input) {
    const TimedKey key{m_machine->Now(), input};
    m_key_log.push_back(key);
    m_outputs.OnKey(key);
    m_view.OnKey(key);
}

void RunSession::SendSound(const int16_t* samples, size_t count) {
    m_view.OnAudio(samples, count);
    m_outputs.OnAudio(samples, count);
}

}  // namespace host

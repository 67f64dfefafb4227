#include "host/common/key_recording.h"

#include <cstdio>

#include "host/common/file_names.h"

namespace host {

namespace {

// A word of a shell command as it can be pasted: quoted when it holds anything but the plain
// signs of names and paths.
std::string ShellWord(const std::string& word) {
    const bool plain = !word.empty() && word.find_first_not_of(
                                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "0123456789_-./+:@%,=") == std::string::npos;
    if (plain) return word;
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A comment line holds no new line of its own: the control characters of a name are shown
// escaped.
std::string CommentText(const std::string& text) {
    std::string line;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            line += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            line += escaped;
        }
    }
    return line;
}

}  // namespace

std::string KeyScriptItem(const TimedKey& key) {
    return ExactSeconds(key.time_ns) + ":" + KeyInputItem(key.input);
}

std::string KeyScriptHeader(const char* program, const HostOptions& options, double clock_seconds,
                            const std::string& file) {
    std::string command = std::string(program) + " --clock ";
    char clock[32];
    std::snprintf(clock, sizeof clock, "%.9g", clock_seconds);
    command += clock;
    const pc::MachineConfig& machine = options.machine;
    if (!machine.sound_blaster) command += " --sound none";
    if (machine.ems) command += " --ems";
    switch (machine.display) {
        case pc::DisplayAdapter::kMcga:
            command += " --display mcga";
            break;
        case pc::DisplayAdapter::kEga:
            command += " --display ega";
            break;
        case pc::DisplayAdapter::kNone:
            command += " --display none";
            break;
        default:
            break;
    }
    if (machine.heap_bytes != 0) command += " --heap " + std::to_string(machine.heap_bytes / 1024);
    if (options.from_desktop) command += " --from-desktop";
    command += " --keys " + ShellWord("@" + file);
    if (!machine.args.empty()) {
        command += " --";
        for (const std::string& arg : machine.args) command += " " + ShellWord(arg);
    }
    return "# " +
           CommentText(std::string(program) +
                       ": the keys that reached the emulated keyboard, from power-on, at "
                       "their machine times in seconds") +
           "\n# replay: " + CommentText(command) + "\n";
}

std::string KeyScriptEnd(pc::TimeNs at_ns, bool run_ended) {
    return std::string(run_ended ? "# the run ended at " : "# stopped at ") + ExactSeconds(at_ns) +
           " s of machine time\n";
}

bool KeyScriptFile::Add(const TimedKey& key) {
    ++m_keys;
    return AddText(KeyScriptItem(key) + "\n");
}

KeyScriptFile::~KeyScriptFile() {
    if (m_sink) m_sink->Close();
}

bool KeyScriptFile::Open(const std::string& file, std::string& error) {
    m_sink = OpenFileSink(file, error);
    m_file = file;
    m_keys = 0;
    return m_sink != nullptr;
}

bool KeyScriptFile::AddText(const std::string& text) {
    if (!m_sink) return false;
    return m_sink->Write(text.data(), text.size()) && m_sink->Flush();
}

bool KeyScriptFile::Close(std::string& error) {
    if (!m_sink) return true;
    const bool closed = m_sink->Close();
    if (!closed) {
        error = "cannot write " + m_file + ": " + m_sink->Error();
        RemoveIfRegular(m_file);
    }
    m_sink.reset();
    return closed;
}

void KeyScriptFile::Abandon() {
    if (!m_sink) return;
    m_sink->Close();
    m_sink.reset();
    RemoveIfRegular(m_file);
}

std::string KeyScriptFile::Error() const {
    const std::string reason = m_sink ? m_sink->Error() : "";
    return "cannot write " + m_file + ": " + (reason.empty() ? "write error" : reason);
}

}  // namespace host

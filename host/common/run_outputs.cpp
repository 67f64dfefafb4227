#include "host/common/run_outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/common/image_io.h"
#include "platform/pc/vga/vga.h"

namespace host {

namespace {
// How far ahead a screenshot of a moment makes the frames drawn: more than the two longest
// frames a VGA can be programmed for (0.2 s each), so that the frame on display at the moment
// is always one that was drawn.
constexpr pc::TimeNs kPictureLookaheadNs = pc::kNsPerSecond;

// Whether the file can be written, found without changing it: a file that did not exist is
// created and removed again, one that exists is opened for writing and left as it is.
bool CanWrite(const std::string& path, std::string& error) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(path.c_str());
        return true;
    }
    if (errno == EEXIST) fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    return true;
}

void RemoveIfRegular(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
}

}  // namespace

std::string WhenText(const When& when) {
    if (when.is_frame) return "f" + std::to_string(when.frame);
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(when.time_ns) / 1e9);
    return text;
}

RunOutputs::RunOutputs(const HostOptions& options)
    : m_options(options),
      m_taken(options.screenshots.size(), false),
      m_owed(options.screenshots.size()) {}

bool RunOutputs::Open() {
    m_open = true;
    std::string error;
    for (const Screenshot& shot : m_options.screenshots) {
        if (!CanWrite(shot.file, error)) Report(error);
    }
    // The sound file is begun only when every other output can be written, so that a run that
    // does not start leaves no empty file behind.
    if (m_ok && WantsWav()) {
        const auto format = SoundFormatForName(m_options.wav_file);
        std::unique_ptr<ByteSink> sink = OpenFileSink(m_options.wav_file, error);
        if (!format || !sink ||
            !m_sound.Open(std::move(sink), *format, kSoundRateHz, m_options.wav_file, error)) {
            Report(error.empty() ? "cannot write " + m_options.wav_file : error);
            RemoveIfRegular(m_options.wav_file);
        }
    }
    m_open = m_ok;
    return m_ok;
}

void RunOutputs::Bind(pc::Machine& machine, KeyScript& keys) {
    m_machine = &machine;
    m_keys = &keys;
    for (size_t i = 0; i < m_options.screenshots.size(); ++i) {
        const Screenshot& shot = m_options.screenshots[i];
        if (shot.when.is_frame) continue;
        machine.Events().Schedule(shot.when.time_ns,
                                  [this, i] { Take(i, m_machine->Vga().LastFrame()); });
    }
}

bool RunOutputs::WantsPicture(uint64_t number, pc::TimeNs now_ns) const {
    for (size_t i = 0; i < m_options.screenshots.size(); ++i) {
        if (m_taken[i]) continue;
        const When& when = m_options.screenshots[i].when;
        if (when.is_frame ? when.frame == number : when.time_ns < now_ns + kPictureLookaheadNs)
            return true;
    }
    return false;
}

void RunOutputs::OnFrame(const pc::Frame& frame) {
    for (size_t i = 0; i < m_options.screenshots.size(); ++i) {
        const Screenshot& shot = m_options.screenshots[i];
        if (shot.when.is_frame && shot.when.frame == frame.number) Take(i, frame);
    }
    if (m_keys) m_keys->OnFrame(frame.number);
    if (m_options.frames && frame.number >= *m_options.frames) throw pc::PowerOff{};
}

void RunOutputs::OnAudio(const int16_t* samples, size_t count) {
    if (!m_sound.IsOpen() || m_sound.Failed()) return;
    // A sound file that can take no more (a full disk) is reported at once; the run goes on
    // and ends with the failure.
    if (!m_sound.Write(samples, count)) Report(m_sound.Error());
}

bool RunOutputs::Finish(bool note_late) {
    if (!m_open || m_finished) return m_ok;
    m_finished = true;
    for (size_t i = 0; i < m_taken.size(); ++i) {
        if (m_taken[i] || !m_machine) continue;
        if (note_late) {
            std::fprintf(stderr,
                         "note: the run ended before the moment of %s; it shows the last frame\n",
                         m_options.screenshots[i].file.c_str());
        }
        // Only the frames a screenshot needed were drawn: the last state is drawn now.
        m_machine->Vga().DrawLastFrame();
        Take(i, m_machine->Vga().LastFrame());
    }
    if (note_late && m_keys) {
        for (const KeyAction* action : m_keys->NotReached()) {
            const char* kind = action->kind == KeyAction::Kind::kPress     ? "+"
                               : action->kind == KeyAction::Kind::kRelease ? "-"
                                                                           : "";
            std::fprintf(stderr,
                         "note: the run ended before the moment of the key %s:%s%s; it was not "
                         "sent\n",
                         WhenText(action->when).c_str(), kind, action->name.c_str());
        }
    }
    if (m_sound.IsOpen()) {
        const bool failed_before = m_sound.Failed();
        std::string error;
        if (!m_sound.Close(error)) {
            if (!failed_before) Report(error);
            m_ok = false;
            RemoveIfRegular(m_options.wav_file);
        }
    }
    return m_ok;
}

void RunOutputs::Take(size_t index, const pc::Frame& frame) {
    if (m_taken[index]) return;
    m_taken[index] = true;
    --m_owed;
    std::string error;
    if (!WritePng(m_options.screenshots[index].file, frame, error)) Report(error);
}

void RunOutputs::Report(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    m_ok = false;
}

}  // namespace host

#include "host/common/run_outputs.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/common/file_names.h"
#include "host/common/image_io.h"
#include "host/common/message_line.h"
#include "host/inspect/inspection_json.h"

namespace host {

namespace {
// How far ahead a screenshot of a moment makes the frames drawn: more than the two longest
// frames a VGA can be programmed for (0.2 s each), so that the frame on display at the moment
// is always one that was drawn.
constexpr pc::TimeNs kPictureLookaheadNs = pc::kNsPerSecond;

// Whether the name's file exists now (an output that begins it replaces it).
bool Exists(const std::string& name) {
    std::error_code ec;
    return std::filesystem::exists(FinalTarget(name), ec);
}

}  // namespace

std::string WhenText(const When& when) {
    if (!when.is_frame) return ExactSeconds(when.time_ns);
    char text[32];
    std::snprintf(text, sizeof text, "f%llu", static_cast<unsigned long long>(when.frame));
    return text;
}

std::string BlackFrameNote(const pc::Frame& frame) {
    if (!frame.resyncing) return "";
    return "frame " + std::to_string(frame.number) +
           " black: the display's timing changed during it and the monitor resyncs";
}

RunOutputs::RunOutputs(const char* program, const HostOptions& options,
                       const FrameOnDisplay& displayed, VideoOpener video)
    : m_program(program),
      m_options(options),
      m_displayed(displayed),
      m_taken(options.screenshots.size(), false),
      m_owed(options.screenshots.size()),
      m_video_opener(std::move(video)),
      m_inspect_frame(options.inspections.size(), 0),
      m_inspected(options.inspections.size(), false) {}

bool RunOutputs::Open() {
    m_open = true;
    std::string error;
    for (const Screenshot& shot : m_options.screenshots) {
        if (!CheckOutput(shot.file, error)) Report(error);
    }
    for (const InspectionOutput& inspection : m_options.inspections) {
        if (!CheckOutput(inspection.file, error)) Report(error);
    }
    if (WantsWav() && !CheckOutput(m_options.wav_file, error)) Report(error);
    if (WantsVideo() && !CheckOutput(m_options.video_file, error)) Report(error);
    if (!m_options.record_keys_file.empty() && !CheckOutput(m_options.record_keys_file, error))
        Report(error);
    // The sound file and the video are begun only when every output can be written, so that a
    // run that does not start leaves no empty file behind; a new file is begun before one that
    // would replace a file, so that an output that fails as it begins (a full disk) leaves the
    // other's file as it was.
    if (m_ok) {
        const bool video_first = WantsVideo() && !Exists(m_options.video_file) && WantsWav() &&
                                 Exists(m_options.wav_file);
        const bool started =
            (video_first ? StartVideo() && StartSound() : StartSound() && StartVideo()) &&
            StartKeys();
        if (!started) {
            if (m_sound.IsOpen()) {
                std::string ignored;
                m_sound.Close(ignored);
                RemoveIfRegular(m_options.wav_file);
            }
            m_sound_unfinished.reset();
            m_video.Abandon();
            m_video_unfinished.reset();
            m_keys_file.Abandon();
        }
    }
    m_open = m_ok;
    m_progress_start = m_progress_shown = std::chrono::steady_clock::now();
    return m_ok;
}

bool RunOutputs::StartSound() {
    if (!WantsWav()) return true;
    const std::string& file = m_options.wav_file;
    std::string error;
    const auto format = SoundFormatForName(file);
    std::unique_ptr<ByteSink> sink = format ? OpenFileSink(file, error) : nullptr;
    if (!sink) {
        Report(error.empty() ? "cannot write " + file : error);
        return false;
    }
    // From here on the file is ours: a second stop signal removes it until it is whole.
    m_sound_unfinished.emplace(file);
    if (!m_sound.Open(std::move(sink), *format, kSoundRateHz, file, error)) {
        Report(error);
        RemoveIfRegular(file);
        m_sound_unfinished.reset();
        return false;
    }
    return true;
}

bool RunOutputs::StartVideo() {
    if (!WantsVideo()) return true;
    VideoSettings settings;
    settings.file = m_options.video_file;
    settings.format = VideoFormatForName(settings.file).value_or(VideoFormat::kMp4);
    settings.width = m_options.video_width;
    settings.height = m_options.video_height;
    settings.sound_rate_hz = kSoundRateHz;
    std::string error;
    if (!m_video.Start(m_video_opener, settings, 0, error)) {
        Report(error);
        return false;
    }
    m_video_unfinished.emplace(m_options.video_file);
    return true;
}

bool RunOutputs::StartKeys() {
    if (m_options.record_keys_file.empty()) return true;
    std::string error;
    if (!m_keys_file.Open(m_options.record_keys_file, error)) {
        Report(error);
        return false;
    }
    return true;
}

void RunOutputs::OnKey(const TimedKey& key) {
    if (!m_keys_file.IsOpen()) return;
    if (m_keys_file.Add(key)) return;
    // A key script that can take no more: reported now, the run ends at the next frame or sync.
    Report(m_keys_file.Error());
    m_keys_file.Abandon();
}

void RunOutputs::FinishKeys() {
    if (!m_keys_file.IsOpen()) return;
    std::string error;
    const pc::TimeNs end_ns = m_machine ? m_machine->Now() : 0;
    if (!m_keys_file.AddText(KeyScriptEnd(end_ns, true))) {
        Report(m_keys_file.Error());
        m_keys_file.Abandon();
        return;
    }
    if (!m_keys_file.Close(error)) Report(error);
}

void RunOutputs::Bind(pc::Machine& machine, KeyScript& keys, Inspector& inspector) {
    m_machine = &machine;
    m_keys = &keys;
    m_inspector = &inspector;
    for (size_t i = 0; i < m_options.inspections.size(); ++i) {
        const When& when = m_options.inspections[i].when;
        if (when.is_frame) continue;
        // The frame on the display then: the last one finished (the first, before it ends).
        machine.Events().Schedule(when.time_ns, [this, i] {
            m_inspect_frame[i] = m_inspector->HasFrame() ? m_inspector->Last().number : 1;
            TryInspections(false);
        });
    }
    if (m_keys_file.IsOpen() &&
        !m_keys_file.AddText(KeyScriptHeader(m_program, m_options,
                                             machine.Config().clock_seconds.value_or(0),
                                             m_options.record_keys_file))) {
        Report(m_keys_file.Error());
        m_keys_file.Abandon();
    }
    for (size_t i = 0; i < m_options.screenshots.size(); ++i) {
        const Screenshot& shot = m_options.screenshots[i];
        if (shot.when.is_frame) continue;
        machine.Events().Schedule(shot.when.time_ns, [this, i] { Take(i, m_displayed.Get()); });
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
    // The frame is in the video before a frame limit ends the run at it.
    if (m_video.Active() && !m_video.AddFrame(frame)) FailVideo();
    if (m_end_for_failure) throw pc::PowerOff{};
    for (size_t i = 0; i < m_options.screenshots.size(); ++i) {
        const Screenshot& shot = m_options.screenshots[i];
        if (shot.when.is_frame && shot.when.frame == frame.number) Take(i, frame);
    }
    for (size_t i = 0; i < m_options.inspections.size(); ++i) {
        const When& when = m_options.inspections[i].when;
        if (when.is_frame && when.frame == frame.number) m_inspect_frame[i] = frame.number;
    }
    TryInspections(false);
    if (m_end_for_failure) throw pc::PowerOff{};
    if (m_keys) m_keys->OnFrame(frame.number);
    if (m_options.frames && frame.number >= *m_options.frames) throw pc::PowerOff{};
}

void RunOutputs::BeforeInspectorFrame() { TryInspections(true); }

void RunOutputs::AfterInspectorAudio() { TryInspections(false); }

void RunOutputs::TryInspections(bool now) {
    if (!m_inspector || !m_inspector->HasFrame()) return;
    const FrameInspection& last = m_inspector->Last();
    for (size_t i = 0; i < m_inspected.size(); ++i) {
        if (m_inspected[i] || m_inspect_frame[i] != last.number) continue;
        if (now || last.sound.Complete()) WriteInspection(i, last);
    }
}

void RunOutputs::WriteInspection(size_t index, const FrameInspection& frame) {
    m_inspected[index] = true;
    const std::string& file = m_options.inspections[index].file;
    const UnfinishedFile unfinished(file);
    std::string error;
    std::unique_ptr<ByteSink> sink = OpenFileSink(file, error);
    if (!sink) {
        Report(error);
        return;
    }
    const std::string text = InspectionJson(frame);
    if (!sink->Write(text.data(), text.size()) || !sink->Close()) {
        Report("cannot write " + file + ": " + sink->Error());
        RemoveIfRegular(file);
    }
}

void RunOutputs::WriteSound(const int16_t* samples, size_t count) {
    if (!m_sound.IsOpen() || m_sound.Failed()) return;
    // A sound file that can take no more (a full disk) is reported at once, and the run ends at
    // the next frame or sync (the sound's hand-over cannot stop it).
    if (!m_sound.Write(samples, count)) Report(m_sound.Error());
}

void RunOutputs::OnAudio(const int16_t* samples, size_t count) {
    if (m_video.Active() && !m_video.AddSound(samples, count)) FailVideo();
    WriteSound(samples, count);
}

void RunOutputs::OnSync(pc::TimeNs now_ns) {
    if (m_end_for_failure) throw pc::PowerOff{};
    if (m_progress && m_video.Active()) PrintProgress(now_ns, false);
}

// A video that cannot be written: the message now and the partial file removed.
void RunOutputs::FailVideo() {
    if (!m_video.Active()) return;
    Report(m_video.Error());
    m_video.Abandon();
    m_video_unfinished.reset();
}

void RunOutputs::PrintProgress(pc::TimeNs now_ns, bool last) {
    const auto wall = std::chrono::steady_clock::now();
    if (!last && wall - m_progress_shown < std::chrono::milliseconds(250)) return;
    m_progress_shown = wall;
    const double wall_s = std::chrono::duration<double>(wall - m_progress_start).count();
    const double machine_s = static_cast<double>(now_ns) / 1e9;
    std::string total;
    char text[320];
    if (m_options.seconds) {
        std::snprintf(text, sizeof text, " of %.1f", *m_options.seconds);
        total = text;
    }
    std::string frames = std::to_string(m_video.Frames());
    if (m_options.frames) frames += " of " + std::to_string(*m_options.frames);
    std::snprintf(text, sizeof text, "%s: %s: %.1f%s s, %s frames, %.2fx real time", m_program,
                  OneLine(m_options.video_file).c_str(), machine_s, total.c_str(), frames.c_str(),
                  wall_s > 0 ? machine_s / wall_s : 0.0);
    // The line is written anew in place ("\r", and the rest of the old line erased).
    std::fprintf(m_progress, "\r%s\033[K%s", text, last ? "\n" : "");
    std::fflush(m_progress);
    m_progress_line = !last;
}

bool RunOutputs::Finish(bool note_late) {
    if (!m_open || m_finished) return m_ok;
    m_finished = true;
    // The video first: the encoders hand over what they hold and the file ends at the machine's
    // last moment (its progress line ends before any note).
    if (m_video.Active()) {
        const pc::TimeNs end_ns = m_machine ? m_machine->Now() : 0;
        std::string error;
        if (!m_video.Stop(end_ns, error)) {
            Report(error);
        } else if (m_progress) {
            PrintProgress(end_ns, true);
        }
        m_video_unfinished.reset();
    }
    for (size_t i = 0; i < m_taken.size(); ++i) {
        if (m_taken[i] || !m_machine) continue;
        if (note_late) {
            Note("note: the run ended before the moment of " + m_options.screenshots[i].file +
                 "; it shows the last frame");
        }
        // Only the frames a screenshot needed were drawn: the last state is drawn now, and
        // handed over as the frame on the display.
        m_machine->DrawLastFrame();
        Take(i, m_displayed.Get());
    }
    for (size_t i = 0; i < m_inspected.size(); ++i) {
        if (m_inspected[i] || !m_inspector) continue;
        const InspectionOutput& inspection = m_options.inspections[i];
        const bool reached = m_inspect_frame[i] != 0;
        if (!m_inspector->HasFrame()) {
            m_inspected[i] = true;
            Report("cannot write " + inspection.file + ": the run ended before its first frame");
            continue;
        }
        if (note_late && !reached) {
            Note("note: the run ended before the moment of " + inspection.file +
                 "; it shows the last frame");
        }
        WriteInspection(i, m_inspector->Last());
    }
    if (note_late && m_keys) {
        for (const KeyAction* action : m_keys->NotReached()) {
            const char* kind = action->kind == KeyAction::Kind::kPress     ? "+"
                               : action->kind == KeyAction::Kind::kRelease ? "-"
                                                                           : "";
            Note("note: the run ended before the moment of the key " + WhenText(action->when) +
                 ":" + kind + action->name + "; it was not sent");
        }
    }
    FinishSound();
    FinishKeys();
    return m_ok;
}

void RunOutputs::FinishSound() {
    if (!m_sound.IsOpen()) return;
    const bool failed_before = m_sound.Failed();
    std::string error;
    if (!m_sound.Close(error)) {
        if (!failed_before) Report(error);
        m_ok = false;
        RemoveIfRegular(m_options.wav_file);
    }
    m_sound_unfinished.reset();
}

void RunOutputs::Take(size_t index, const pc::Frame& frame) {
    if (m_taken[index]) return;
    m_taken[index] = true;
    --m_owed;
    const std::string& file = m_options.screenshots[index].file;
    const UnfinishedFile unfinished(file);
    std::string error;
    if (!WritePng(file, frame, error)) {
        Report(error);
    } else if (const std::string black = BlackFrameNote(frame); !black.empty()) {
        Note("note: " + file + " shows " + black);
    }
}

void RunOutputs::Note(const std::string& message) {
    if (m_progress_line) {
        std::fputs("\n", m_progress);
        m_progress_line = false;
    }
    std::fprintf(stderr, "%s: %s\n", m_program, OneLine(message).c_str());
}

// Every failure of an output: its message, a run that fails, and (while the run goes) its end
// at the next frame or sync, with the other outputs finished.
void RunOutputs::Report(const std::string& message) {
    Note(message);
    m_ok = false;
    m_end_for_failure = true;
}

}  // namespace host

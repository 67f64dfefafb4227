#include "host/common/run_outputs.h"

#include <cstdio>
#include <string>

#include "host/common/image_io.h"
#include "platform/pc/vga/vga.h"

namespace host {

namespace {
constexpr int kWavRateHz = 48'000;
}

RunOutputs::RunOutputs(const HostOptions& options)
    : m_options(options),
      m_taken(options.screenshots.size(), false),
      m_owed(options.screenshots.size()) {}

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

void RunOutputs::OnFrame(const pc::Frame& frame) {
    for (size_t i = 0; i < m_options.screenshots.size(); ++i) {
        const Screenshot& shot = m_options.screenshots[i];
        if (shot.when.is_frame && shot.when.frame == frame.number) Take(i, frame);
    }
    if (m_keys) m_keys->OnFrame(frame.number);
    if (m_options.frames && frame.number >= *m_options.frames) throw pc::PowerOff{};
}

void RunOutputs::OnAudio(const int16_t* samples, size_t count) {
    if (WantsWav()) m_wav.insert(m_wav.end(), samples, samples + count);
}

bool RunOutputs::Finish(bool note_late) {
    for (size_t i = 0; i < m_taken.size(); ++i) {
        if (m_taken[i] || !m_machine) continue;
        if (note_late) {
            std::fprintf(stderr,
                         "note: the run ended before the moment of %s; it shows the last frame\n",
                         m_options.screenshots[i].file.c_str());
        }
        Take(i, m_machine->Vga().LastFrame());
    }
    if (WantsWav()) {
        std::string error;
        if (!WriteWav(m_options.wav_file, m_wav, kWavRateHz, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            m_ok = false;
        }
    }
    return m_ok;
}

void RunOutputs::Take(size_t index, const pc::Frame& frame) {
    if (m_taken[index]) return;
    m_taken[index] = true;
    --m_owed;
    std::string error;
    if (!WritePng(m_options.screenshots[index].file, frame, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        m_ok = false;
    }
}

}  // namespace host

// The outputs that a run owes, whichever host runs it: the screenshots at their moments, the
// frame-numbered keys and the frame limit at each frame, and the WAV of the whole sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/common/options.h"
#include "host/common/run_setup.h"
#include "platform/pc/frame.h"
#include "platform/pc/machine.h"

namespace host {

class RunOutputs {
public:
    explicit RunOutputs(const HostOptions& options);

    // Schedules the screenshots taken at a time of the run.
    void Bind(pc::Machine& machine, KeyScript& keys);
    // A frame has ended: its screenshots, its keys, and the end of the run at the frame limit
    // (by throwing pc::PowerOff).
    void OnFrame(const pc::Frame& frame);
    void OnAudio(const int16_t* samples, size_t count);

    // Screenshots not yet taken.
    size_t Owed() const { return m_owed; }
    // Whether a screenshot still owed needs the picture of frame `number`, which begins at
    // now_ns: a screenshot of that frame, or one of a moment that may fall while it is shown.
    bool WantsPicture(uint64_t number, pc::TimeNs now_ns) const;
    bool WantsWav() const { return !m_options.wav_file.empty(); }
    // Writes what is still owed when the run has ended: a screenshot of a moment the run never
    // reached shows the last frame (with a note on standard error when note_late), and the WAV.
    // False when a file could not be written.
    bool Finish(bool note_late);

private:
    void Take(size_t index, const pc::Frame& frame);

    const HostOptions& m_options;
    pc::Machine* m_machine = nullptr;
    KeyScript* m_keys = nullptr;
    std::vector<bool> m_taken;
    size_t m_owed = 0;
    std::vector<int16_t> m_wav;
    bool m_ok = true;
};

}  // namespace host

// The window's pace: how long the machine waits at each sync so that its time keeps to the wall
// clock (the Pacer) or, while sound plays, to the sound device's clock, and when a frame the
// machine finished is shown. A machine that cannot keep up (a slow host, a debug build) skips
// presenting frames, showing one at least every kMaxPresentGapNs, so that machine time keeps to
// wall time. Above speed 1 frames come faster than a monitor shows them: one at most every
// kFastPresentGapNs. In fast forward (not paced, as fast as the host can, without sound) a
// frame is shown now and then, and at most a fifth of the time goes on showing them (a slow
// host or build draws the window slowly).
#pragma once

#include <cstdint>

#include "host/sdl/pacer.h"
#include "platform/pc/time.h"

namespace host {

class SdlAudio;

// Machine time between two syncs: input is read, the sound queued and the pace held this often.
constexpr pc::TimeNs kSyncPeriodNs = 5'000'000;

class WindowPace {
public:
    // Frames are presented while the machine is at most this far behind the wall clock (or the
    // sound queue this far below its level)...
    static constexpr pc::TimeNs kPresentBehindNs = 10'000'000;
    // ...and, however far behind, at least this often.
    static constexpr pc::TimeNs kMaxPresentGapNs = 100'000'000;
    // Above speed 1 and in fast forward, frames are shown at most this often.
    static constexpr pc::TimeNs kFastPresentGapNs = 15'000'000;
    // In fast forward, a frame is shown after at least this many times the time the last one
    // took.
    static constexpr int64_t kForwardPresentShare = 5;

    explicit WindowPace(SdlAudio& audio) : m_audio(audio) {}

    // The controls' speed, and whether they pace the machine (not paused, stepping or fast
    // forward), into the pacer and the sound; pacing that starts again has nothing to catch up.
    void Apply(int speed_log2, bool paced);
    // At a sync of a paced machine at machine time machine_ns: waits as long as the pace asks,
    // and returns the wall time that a frame shown now counts as shown at.
    pc::TimeNs Hold(pc::TimeNs machine_ns);
    // Whether a new frame is shown at that wall time, after Hold, at this speed.
    bool ShowsPaced(pc::TimeNs shown_ns, int speed_log2) const;
    // Whether a new frame is shown now in fast forward.
    bool ShowsFastForward(pc::TimeNs wall_ns) const;
    // A frame was presented, counting as shown at wall_ns, in cost_ns of wall time.
    void Presented(pc::TimeNs wall_ns, pc::TimeNs cost_ns);

    // Machine time lost to long pauses so far.
    pc::TimeNs DroppedNs() const { return m_pacer.DroppedNs(); }

private:
    SdlAudio& m_audio;
    Pacer m_pacer;
    bool m_was_paced = true;
    pc::TimeNs m_behind_ns = 0;  // how far the machine was behind at the last Hold
    pc::TimeNs m_last_present_ns = 0;
    pc::TimeNs m_present_cost_ns = 0;  // the wall time the last present took
};

}  // namespace host

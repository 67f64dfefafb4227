/*
 * Recognises loops of two to kMaxPeriod reads in the ring of recent reads, which NoteRead turns to
 * when no single read repeats often enough.
 */
#include "platform/pc/poll_detector.h"

#include <algorithm>

namespace pc {

bool PollDetector::RepeatsWithPeriod(int period) const {
    if (m_count < kRounds * period) return false;
    // With period 2, reads 0 to 3 back are compared with reads 2 to 5 back.
    for (int i = 0; i < (kRounds - 1) * period; ++i) {
        if (Back(i) != Back(i + period)) return false;
    }
    return true;
}

bool PollDetector::FindLongerLoop(TimeNs& stable_ns) const {
    for (int period = 2; period <= kMaxPeriod; ++period) {
        if (m_count < kRounds * period) return false;
        if (Back(period) != Back(0)) continue;
        if (!RepeatsWithPeriod(period)) continue;
        TimeNs stable = kNever;
        for (int i = 0; i < period; ++i) stable = std::min(stable, StableBack(i));
        stable_ns = stable;
        return true;
    }
    return false;
}

}  // namespace pc

#include "platform/pc/poll_detector.h"

#include <algorithm>

namespace pc {

bool PollDetector::RepeatsWithPeriod(int period) const {
    if (m_count < kRounds * period) return false;
    for (int i = 0; i < (kRounds - 1) * period; ++i) {
        if (!Back(i).SameAs(Back(i + period))) return false;
    }
    return true;
}

std::optional<TimeNs> PollDetector::NoteRead(Kind kind, uint32_t address, uint32_t value,
                                             TimeNs stable_until_ns) {
    m_newest = (m_newest + 1) & (kBuffer - 1);
    m_reads[m_newest] = Read{kind, address, value, stable_until_ns};
    if (m_count < kBuffer) ++m_count;
    for (int period = 1; period <= kMaxPeriod; ++period) {
        if (m_count < kRounds * period) return std::nullopt;
        // Most reads are no poll: the read one period back already differs.
        if (!Back(period).SameAs(Back(0))) continue;
        if (!RepeatsWithPeriod(period)) continue;
        TimeNs stable = kNever;
        for (int i = 0; i < period; ++i) stable = std::min(stable, Back(i).stable_until_ns);
        return stable;
    }
    return std::nullopt;
}

}  // namespace pc

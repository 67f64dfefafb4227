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

void PollDetector::NoteAnswer(Kind kind, uint32_t address, uint32_t value) {
    if (m_answers == 0 || kind != m_loop_kind || address != m_loop_address) {
        m_loop_kind = kind;
        m_loop_address = address;
        m_answer_values[0] = value;
        m_answers = 1;
        return;
    }
    if (value == m_answer_values[0]) return;
    // The newest answer first.
    std::copy_backward(m_answer_values.begin(), m_answer_values.end() - 1, m_answer_values.end());
    m_answer_values[0] = value;
    if (m_answers < kAnswers) ++m_answers;
}

bool PollDetector::NoteRead(Kind kind, uint32_t address, uint32_t value, TimeNs stable_until_ns,
                            TimeNs& stable_ns) {
    m_newest = (m_newest + 1) & (kBuffer - 1);
    m_reads[m_newest] = Read{kind, address, value, stable_until_ns};
    if (m_count < kBuffer) ++m_count;
    const bool same_loop = m_answers > 0 && kind == m_loop_kind && address == m_loop_address;
    const bool same_answer = same_loop && value == m_answer_values[0];
    if (!same_answer) NoteAnswer(kind, address, value);
    m_first_after_jump = false;
    if (m_after_jump) {
        Kind loop_kind = Kind::kNone;
        uint32_t loop_address = 0;
        const uint32_t* pair = nullptr;
        m_first_after_jump =
            m_count == 1 && same_loop && (same_answer || Cycle(loop_kind, loop_address, pair) > 0);
        m_after_jump = false;
    }
    // The common loop, one read over and over, is known from the run of equal reads.
    m_run = m_count > 1 && same_answer ? m_run + 1 : 1;
    if (m_run >= kRounds) {
        stable_ns = stable_until_ns;
        return true;
    }
    if (m_count < kRounds * 2) return false;
    for (int period = 2; period <= kMaxPeriod; ++period) {
        if (m_count < kRounds * period) return false;
        // Most reads are no poll: the read one period back already differs.
        if (!Back(period).SameAs(Back(0))) continue;
        if (!RepeatsWithPeriod(period)) continue;
        TimeNs stable = kNever;
        for (int i = 0; i < period; ++i) stable = std::min(stable, Back(i).stable_until_ns);
        stable_ns = stable;
        return true;
    }
    return false;
}

}  // namespace pc

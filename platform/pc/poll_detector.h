// Finds the program's poll loops. A poll loop is one to four reads (of ports, of memory or of a
// status service) that repeat three times in a row with the same answers, with nothing else in
// between: no write, no far call, no change of the interrupt flag (the machine calls Break for
// each). None of its answers can change before the earliest moment that one of its reads stays
// stable until (the device says so when the read is made) or before the next event, so the
// machine may let the clock jump there instead of spending wall time on the loop.
//
// A loop of one read also keeps the answers it has given. When they alternate between two
// values, twice over (the retrace loop sees "display enabled", "disabled", "enabled",
// "disabled"), the loop goes round those two without leaving: the machine may then skip every
// change between them at once and go to the first other answer (Machine::NoteRead). A jump of
// the clock or an interrupt handler keeps the answers (Restart); anything else the program does
// ends them (Break). Each level of interrupt handlers polls with a detector of its own. A
// program that counts the changes between two answers with nothing but reads in between (no
// write, no call) would miss them: none of the programs polls so.
//
// Every read is noted, and most reads are no poll: a read is kept as one 64-bit key (its kind,
// its address and its answer), so that comparing two reads is one comparison.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc/time.h"

namespace pc {

class PollDetector {
public:
    enum class Kind : uint8_t { kNone, kPort8, kPort16, kMem8, kMem16, kService };

    static constexpr int kMaxPeriod = 4;  // reads in the longest loop
    static constexpr int kRounds = 3;     // times a loop repeats before it counts
    static constexpr int kCycle = 2;      // answers of a cycle that may be skipped

    // Notes one read. When it completes a poll loop, returns true with the earliest moment at
    // which one of the loop's reads may answer otherwise in stable_ns (kNever: none of them
    // changes by itself). Addresses are below 2^24 (ports, linear addresses, service numbers).
    [[gnu::always_inline]] bool NoteRead(Kind kind, uint32_t address, uint32_t value,
                                         TimeNs stable_until_ns, TimeNs& stable_ns) {
        const uint32_t id = static_cast<uint32_t>(kind) << 24 | address;
        const uint64_t key = uint64_t{id} << 32 | value;
        m_newest = (m_newest + 1) & (kBuffer - 1);
        m_keys[m_newest] = key;
        m_stables[m_newest] = stable_until_ns;
        if (m_count < kBuffer) ++m_count;
        const bool same_loop = m_answers > 0 && id == m_loop_id;
        const bool same_answer = same_loop && value == m_answer_values[0];
        if (!same_answer) NoteAnswer(id, same_loop, value);
        m_first_after_jump = false;
        if (m_after_jump) {
            m_first_after_jump = m_count == 1 && same_loop && (same_answer || Alternates());
            m_after_jump = false;
        }
        // The common loop, one read over and over, is known from the run of equal reads.
        m_run = m_count > 1 && same_answer ? m_run + 1 : 1;
        if (m_run >= kRounds) {
            stable_ns = stable_until_ns;
            return true;
        }
        if (m_count < kRounds * 2) return false;
        // Most reads are no poll: the read one period back already differs.
        if (Back(2) != key && Back(3) != key && Back(4) != key) return false;
        return FindLongerLoop(stable_ns);
    }
    // Something other than a read happened: the loop so far is broken.
    void Break() {
        m_count = 0;
        m_answers = 0;
        m_after_jump = false;
    }
    // An interrupt handler returned: the reads count anew, and the loop's answers so far stay
    // known.
    void Restart() {
        m_count = 0;
        m_after_jump = false;
    }
    // The clock jumps over the loop: as Restart, and the first read after the jump is noted.
    void Jumped() {
        m_count = 0;
        m_after_jump = true;
    }
    // Whether the read just noted is the loop's first read after a jump of the clock with no
    // program code run since, with an answer that the loop has gone on after before: the loop
    // goes on as it did, and the reads that would make it count again can be foreseen.
    bool FirstReadAfterJump() const { return m_first_after_jump; }

    // The two answers that a loop of one read alternates between, twice over: the read's kind
    // and address, and the answers in `values` (kCycle of them, returned). Zero when the loop
    // gives no such alternation.
    int Cycle(Kind& kind, uint32_t& address, const uint32_t*& values) const {
        kind = static_cast<Kind>(m_loop_id >> 24);
        address = m_loop_id & 0xffffffu;
        values = m_answer_values.data();
        return Alternates() ? kCycle : 0;
    }

private:
    static constexpr int kBuffer = 16;  // a power of two, at least the longest loop's reads
    static_assert(kBuffer >= kMaxPeriod * kRounds);
    static constexpr int kAnswers = 4;  // answers of a loop of one read kept, newest first

    uint64_t Back(int reads) const {
        return m_keys[(m_newest - static_cast<unsigned>(reads)) & (kBuffer - 1)];
    }
    TimeNs StableBack(int reads) const {
        return m_stables[(m_newest - static_cast<unsigned>(reads)) & (kBuffer - 1)];
    }
    bool Alternates() const {
        return m_answers == kAnswers && m_answer_values[0] == m_answer_values[2] &&
               m_answer_values[1] == m_answer_values[3];
    }
    void NoteAnswer(uint32_t id, bool same_loop, uint32_t value) {
        if (!same_loop) {
            m_loop_id = id;
            m_answer_values[0] = value;
            m_answers = 1;
            return;
        }
        // A new answer of the same read, the newest first.
        m_answer_values[3] = m_answer_values[2];
        m_answer_values[2] = m_answer_values[1];
        m_answer_values[1] = m_answer_values[0];
        m_answer_values[0] = value;
        if (m_answers < kAnswers) ++m_answers;
    }
    bool RepeatsWithPeriod(int period) const;
    bool FindLongerLoop(TimeNs& stable_ns) const;

    std::array<uint64_t, kBuffer> m_keys{};  // kind, address and answer of each read
    std::array<TimeNs, kBuffer> m_stables{};
    int m_count = 0;        // valid entries, newest first
    unsigned m_newest = 0;  // index of the newest entry
    int m_run = 0;          // equal reads in a row, the newest among them
    bool m_after_jump = false;
    bool m_first_after_jump = false;

    // The loop of one read: its kind and address, and the last answers it gave, newest first,
    // each one different from the one after it.
    uint32_t m_loop_id = 0;
    std::array<uint32_t, kAnswers> m_answer_values{};
    int m_answers = 0;
};

}  // namespace pc

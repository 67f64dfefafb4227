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
    // changes by itself).
    bool NoteRead(Kind kind, uint32_t address, uint32_t value, TimeNs stable_until_ns,
                  TimeNs& stable_ns);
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
        kind = m_loop_kind;
        address = m_loop_address;
        values = m_answer_values.data();
        const bool alternates = m_answers == kAnswers && m_answer_values[0] == m_answer_values[2] &&
                                m_answer_values[1] == m_answer_values[3];
        return alternates ? kCycle : 0;
    }

private:
    struct Read {
        Kind kind = Kind::kNone;
        uint32_t address = 0;
        uint32_t value = 0;
        TimeNs stable_until_ns = 0;
        bool SameAs(const Read& other) const {
            return kind == other.kind && address == other.address && value == other.value;
        }
    };
    static constexpr int kBuffer = 16;  // a power of two, at least the longest loop's reads
    static_assert(kBuffer >= kMaxPeriod * kRounds);
    static constexpr int kAnswers = 4;  // answers of a loop of one read kept, newest first

    const Read& Back(int reads) const {
        return m_reads[(m_newest - static_cast<unsigned>(reads)) & (kBuffer - 1)];
    }
    bool RepeatsWithPeriod(int period) const;
    void NoteAnswer(Kind kind, uint32_t address, uint32_t value);

    std::array<Read, kBuffer> m_reads{};
    int m_count = 0;        // valid entries, newest first
    unsigned m_newest = 0;  // index of the newest entry
    int m_run = 0;          // equal reads in a row, the newest among them
    bool m_after_jump = false;
    bool m_first_after_jump = false;

    // The loop of one read: its read and the last answers it gave, newest first, each one
    // different from the one after it.
    Kind m_loop_kind = Kind::kNone;
    uint32_t m_loop_address = 0;
    std::array<uint32_t, kAnswers> m_answer_values{};
    int m_answers = 0;
};

}  // namespace pc

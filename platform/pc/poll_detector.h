// Finds the program's poll loops. A poll loop is one to four reads (of ports, of memory or of a
// status service) that repeat three times in a row with the same answers, with nothing else in
// between: no write, no far call, no change of the interrupt flag (the machine calls Break for
// each). None of its answers can change before the earliest moment that one of its reads stays
// stable until (the device says so when the read is made) or before the next event, so the
// machine may let the clock jump there instead of spending wall time on the loop.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/pc/time.h"

namespace pc {

class PollDetector {
public:
    enum class Kind : uint8_t { kNone, kPort8, kPort16, kMem8, kMem16, kService };

    static constexpr int kMaxPeriod = 4;  // reads in the longest loop
    static constexpr int kRounds = 3;     // times a loop repeats before it counts

    // Notes one read. When it completes a poll loop, returns the earliest moment at which one
    // of the loop's reads may answer otherwise (kNever: none of them changes by itself).
    std::optional<TimeNs> NoteRead(Kind kind, uint32_t address, uint32_t value,
                                   TimeNs stable_until_ns);
    // Something other than a read happened: the loop so far is broken.
    void Break() { m_count = 0; }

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

    const Read& Back(int reads) const {
        return m_reads[(m_newest - static_cast<unsigned>(reads)) & (kBuffer - 1)];
    }
    bool RepeatsWithPeriod(int period) const;

    std::array<Read, kBuffer> m_reads{};
    int m_count = 0;        // valid entries, newest first
    unsigned m_newest = 0;  // index of the newest entry
};

}  // namespace pc

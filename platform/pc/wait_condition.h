// What a declared wait waits for, and how a device tells when its answer gives it.
//
// A declared wait (Machine::WaitIn8, WaitWord, RepeatCall) is a loop of reads that the program
// names as one operation. Between two events nothing but a device's own timing can change what a
// read of it answers, so the device can say when its answer first meets the wait's condition; the
// machine then lands on the first read of the loop's grid of reads that sees it, or runs the next
// event on the way and goes on (docs/machine.md, "Waiting").
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/pc/time.h"

namespace pc {

// The answer under a mask equals the value (equal) or differs from it.
struct WaitCondition {
    uint32_t mask = 0xff;
    uint32_t value = 0;
    bool equal = true;
    bool Holds(uint32_t answer) const { return ((answer & mask) == value) == equal; }
};

// Where a device's answer meets a condition, as time goes by with nothing on the bus and no
// event: from first_ns until end_ns. first_ns is kNever when it does not within the time asked
// about; end_ns is kNever when it goes on meeting it.
struct AnswerSpan {
    TimeNs first_ns = kNever;
    TimeNs end_ns = kNever;
};

// The span of an answer that is `before` until change_ns and `after` from then on (change_ns
// kNever: `before` for good), from from_ns on, if it begins no later than until_ns.
inline AnswerSpan SpanOfStep(TimeNs from_ns, TimeNs until_ns, TimeNs change_ns, uint32_t before,
                             uint32_t after, const WaitCondition& condition) {
    AnswerSpan span;
    if (from_ns < change_ns && condition.Holds(before)) {
        span.first_ns = from_ns;
        span.end_ns = condition.Holds(after) ? kNever : change_ns;
    } else if (condition.Holds(after)) {
        span.first_ns = std::max(from_ns, change_ns);
    }
    if (span.first_ns > until_ns) span = AnswerSpan{};
    return span;
}

}  // namespace pc

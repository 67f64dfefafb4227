// Machine time: one signed 64-bit count of nanoseconds since power-on. Rates are exact integers
// in hertz; conversions are exact (as a 128-bit product would be) so that a periodic event
// scheduled from an absolute count lands on the same nanosecond however long the machine has run.
#pragma once

#include <cstdint>
#include <limits>

namespace pc {

using TimeNs = int64_t;
__extension__ typedef __int128 Int128;  // exact products of times and rates
constexpr TimeNs kNever = std::numeric_limits<TimeNs>::max();
constexpr TimeNs kNsPerUs = 1'000;
constexpr TimeNs kNsPerMs = 1'000'000;
constexpr TimeNs kNsPerSecond = 1'000'000'000;

// The interval timer's input clock. The hardware runs at 14.31818 MHz / 12 = 1193181.8 Hz; the
// system's documentation and its programs count with 1193180 Hz, and so does the emulated timer.
constexpr int64_t kPitInputHz = 1'193'180;

// Time of the count-th cycle of a clock of rate_hz, rounded down to the nanosecond. Small
// non-negative values take one 64-bit product; larger ones split the count into whole seconds of
// cycles and the rest, which gives the same result as the exact 128-bit product and keeps to
// 64-bit arithmetic for as long as a machine can run.
constexpr TimeNs CyclesToNs(int64_t count, int64_t rate_hz) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    if (count >= 0 && count <= kMax / kNsPerSecond) return count * kNsPerSecond / rate_hz;
    if (count >= 0 && rate_hz > 0 && rate_hz <= kMax / kNsPerSecond) {
        return count / rate_hz * kNsPerSecond + count % rate_hz * kNsPerSecond / rate_hz;
    }
    return static_cast<TimeNs>(static_cast<Int128>(count) * kNsPerSecond / rate_hz);
}
// Number of whole cycles of a clock of rate_hz completed at time_ns.
constexpr int64_t NsToCycles(TimeNs time_ns, int64_t rate_hz) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    if (time_ns >= 0 && time_ns <= kMax / rate_hz) return time_ns * rate_hz / kNsPerSecond;
    if (time_ns >= 0 && rate_hz > 0 && rate_hz <= kMax / kNsPerSecond) {
        return time_ns / kNsPerSecond * rate_hz + time_ns % kNsPerSecond * rate_hz / kNsPerSecond;
    }
    return static_cast<int64_t>(static_cast<Int128>(time_ns) * rate_hz / kNsPerSecond);
}
// First cycle boundary at or after time_ns, as a cycle count.
constexpr int64_t NsToCyclesCeil(TimeNs time_ns, int64_t rate_hz) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    if (time_ns >= 0 && time_ns <= (kMax - kNsPerSecond) / rate_hz) {
        return (time_ns * rate_hz + kNsPerSecond - 1) / kNsPerSecond;
    }
    if (time_ns >= 0 && rate_hz > 0 && rate_hz <= (kMax - kNsPerSecond) / kNsPerSecond) {
        return time_ns / kNsPerSecond * rate_hz +
               (time_ns % kNsPerSecond * rate_hz + kNsPerSecond - 1) / kNsPerSecond;
    }
    const Int128 num = static_cast<Int128>(time_ns) * rate_hz;
    return static_cast<int64_t>((num + kNsPerSecond - 1) / kNsPerSecond);
}

// The cost model: machine time that one platform operation takes (see docs/machine.md).
struct Costs {
    static constexpr TimeNs kPortAccessNs = 1'000;      // one ISA I/O cycle
    static constexpr TimeNs kVideoAccessNs = 250;       // one video memory access (byte or word)
    static constexpr TimeNs kInterruptEntryNs = 2'000;  // acknowledge, push, vector, return
    static constexpr TimeNs kServiceCallNs = 10'000;    // a BIOS or DOS service call
    static constexpr TimeNs kModeSetNs = 2'000'000;     // a BIOS video mode set
    static constexpr TimeNs kBiosHandlerNs = 5'000;     // the BIOS timer or keyboard handler body
};

}  // namespace pc

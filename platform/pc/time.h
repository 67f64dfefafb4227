// Machine time: one signed 64-bit count of nanoseconds since power-on. Rates are exact integers
// in hertz; conversions are exact (as a 128-bit product would be) so that a periodic event
// scheduled from an absolute count lands on the same nanosecond however long the machine has run.
#pragma once

#include <cstdint>
#include <limits>

namespace pc {

using TimeNs = int64_t;
__extension__ typedef __int128 Int128;  // exact products of times and rates
#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 UInt128;
#endif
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

// The high 64 bits of the 128-bit product of a and b.
constexpr uint64_t MulHigh(uint64_t a, uint64_t b) {
#if defined(__SIZEOF_INT128__)
    return static_cast<uint64_t>((static_cast<UInt128>(a) * b) >> 64);
#else
    const uint64_t a_lo = a & 0xffffffffu, a_hi = a >> 32;
    const uint64_t b_lo = b & 0xffffffffu, b_hi = b >> 32;
    const uint64_t low = a_lo * b_lo;
    const uint64_t mid1 = a_hi * b_lo + (low >> 32);
    const uint64_t mid2 = a_lo * b_hi + (mid1 & 0xffffffffu);
    return a_hi * b_hi + (mid1 >> 32) + (mid2 >> 32);
#endif
}

// Division by a divisor that stays the same for a while (a dot clock, the dots of a line, the
// lines of a frame), as a multiplication by its reciprocal and one correction: the quotient is
// exact for every dividend from 0 to 2^63 - 1, and costs a fraction of a hardware division.
// The reciprocal floor((2^64 - 1) / d) gives at most one less than the quotient there.
class Divider {
public:
    constexpr Divider() = default;
    explicit constexpr Divider(int64_t divisor)
        : m_divisor(static_cast<uint64_t>(divisor)),
          m_reciprocal(divisor > 1 ? ~uint64_t{0} / static_cast<uint64_t>(divisor) : 0) {}

    constexpr int64_t Divisor() const { return static_cast<int64_t>(m_divisor); }
    // n / divisor, for 0 <= n.
    constexpr int64_t Quotient(int64_t n) const {
        if (m_divisor <= 1) return n;
        const auto u = static_cast<uint64_t>(n);
        uint64_t q = MulHigh(u, m_reciprocal);
        if (u - q * m_divisor >= m_divisor) ++q;
        return static_cast<int64_t>(q);
    }
    // The quotient rounded towards minus infinity, for any n above INT64_MIN + divisor.
    constexpr int64_t FloorQuotient(int64_t n) const {
        if (n >= 0) return Quotient(n);
        return -Quotient(Divisor() - 1 - n);
    }
    // n - divisor x FloorQuotient(n): from 0 to divisor - 1.
    constexpr int64_t FloorRemainder(int64_t n) const { return n - FloorQuotient(n) * Divisor(); }

private:
    uint64_t m_divisor = 1;
    uint64_t m_reciprocal = 0;
};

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

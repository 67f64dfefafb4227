// The mixer's inner sum: a step's delta times each of its kernel taps, added to the pending
// differences of the samples it spans. The products are exact 64-bit integers on every path, so
// the vector path gives the same sums bit for bit as the plain loop.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// differences[j] += delta * taps[j] for every j < count, one element at a time.
void AddStepTapsPlain(int64_t* differences, const int32_t* taps, size_t count, int64_t delta);

// True when this processor has the vector unit for AddStepTapsWide (x86-64 with AVX2: signed
// 32 x 32 -> 64-bit products four at a time). Asked when a mixer is made.
bool WideStepTapsAvailable();

// The same sums as AddStepTapsPlain, four at a time, for a delta that fits in 32 bits and taps
// that fit in 16. Only where WideStepTapsAvailable() holds.
void AddStepTapsWide(int64_t* differences, const int16_t* taps, size_t count, int32_t delta);

}  // namespace pc

#include "platform/pc/sound/step_taps.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PC_STEP_TAPS_AVX2 1
#endif

namespace pc {

void AddStepTapsPlain(int64_t* differences, const int32_t* taps, size_t count, int64_t delta) {
    for (size_t j = 0; j < count; ++j) differences[j] += delta * taps[j];
}

#if defined(PC_STEP_TAPS_AVX2)

bool WideStepTapsAvailable() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// vpmuldq multiplies the low 32 bits of each 64-bit lane as signed numbers into the whole lane:
// the taps are widened from 16 to 64 bits and the delta is in every lane, so each product is
// exact.
__attribute__((target("avx2"))) void AddStepTapsWide(int64_t* differences, const int16_t* taps,
                                                     size_t count, int32_t delta) {
    const __m256i factor = _mm256_set1_epi64x(delta);
    size_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const __m256i wide_taps =
            _mm256_cvtepi16_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(taps + j)));
        auto* at = reinterpret_cast<__m256i*>(differences + j);
        const __m256i sum =
            _mm256_add_epi64(_mm256_loadu_si256(at), _mm256_mul_epi32(wide_taps, factor));
        _mm256_storeu_si256(at, sum);
    }
    for (; j < count; ++j) differences[j] += static_cast<int64_t>(delta) * taps[j];
}

#else

bool WideStepTapsAvailable() { return false; }

void AddStepTapsWide(int64_t* differences, const int16_t* taps, size_t count, int32_t delta) {
    for (size_t j = 0; j < count; ++j) differences[j] += static_cast<int64_t>(delta) * taps[j];
}

#endif

}  // namespace pc

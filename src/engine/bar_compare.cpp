// The compare reads the records 32 bytes apart and the three copies side by
// side: at SSE2 four records' high, low and close (12 of their 32 bytes)
// turned into three rows of four and compared as integers with the copies,
// eight bars a round, the records asked for a few rounds ahead (AVX2 and
// AVX-512: bar_compare_avx2.cpp, _avx512.cpp). Every byte of the records
// is read either way, so the compare runs at the speed the memory delivers
// them; the bar that differs is found one bar at a time from the round that
// holds it.
#include "engine/bar_compare.h"

#include "engine/bar_compare_rounds.h"
#include "simd/cpu_level.h"

#include <emmintrin.h>

namespace rarere {
namespace {

// Bits of four bars' high, low and close against the copies: zero where all agree.
__m128i FourBarsDiffer(const BarRecord* bars, const float* high, const float* low, const float* close) {
    __m128 a = _mm_loadu_ps(&bars[0].high), b = _mm_loadu_ps(&bars[1].high);
    __m128 c = _mm_loadu_ps(&bars[2].high), d = _mm_loadu_ps(&bars[3].high);
    _MM_TRANSPOSE4_PS(a, b, c, d);  // a: the highs, b: the lows, c: the closes
    const __m128i h =
        _mm_xor_si128(_mm_castps_si128(a), _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)));
    const __m128i l =
        _mm_xor_si128(_mm_castps_si128(b), _mm_loadu_si128(reinterpret_cast<const __m128i*>(low)));
    const __m128i k =
        _mm_xor_si128(_mm_castps_si128(c), _mm_loadu_si128(reinterpret_cast<const __m128i*>(close)));
    return _mm_or_si128(_mm_or_si128(h, l), k);
}

}  // namespace

std::int32_t SameBarsSse2(const BarRecord* bars, const float* high, const float* low, const float* close,
                          std::int32_t count) {
    return SameRounds<8>(bars, count, [&](std::int32_t i) {
        const __m128i differ =
            _mm_or_si128(FourBarsDiffer(bars + i, high + i, low + i, close + i),
                         FourBarsDiffer(bars + i + 4, high + i + 4, low + i + 4, close + i + 4));
        return _mm_movemask_epi8(_mm_cmpeq_epi32(differ, _mm_setzero_si128())) != 0xffff;
    });
}

// At the scalar level the vector rounds are left out: bar by bar from the first.
std::int32_t FirstDifferentBar(const BarRecord* bars, const float* high, const float* low, const float* close,
                               std::int32_t count) {
    std::int32_t i = 0;
    switch (ActiveKernelLevel()) {
    case KernelLevel::Avx512:
        i = SameBarsAvx512(bars, high, low, close, count);
        break;
    case KernelLevel::Avx2:
        i = SameBarsAvx2(bars, high, low, close, count);
        break;
    case KernelLevel::Sse2:
        i = SameBarsSse2(bars, high, low, close, count);
        break;
    case KernelLevel::Scalar:
        break;
    }
    for (; i < count; ++i)
        if (!SameBar(bars, high, low, close, i)) return i;
    return count;
}

}  // namespace rarere

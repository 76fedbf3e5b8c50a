// IncludeInLanes (exact_sums.h) with the signed 32-bit minimum and maximum
// that SSE4.1 brings: the same largest and smallest nonzero magnitude bits,
// in fewer operations.
//
// Include this only inside a target region whose instruction set has SSE4.1
// (simd/avx2_target_begin.h, simd/avx512_target_begin.h): it has internal
// linkage and is compiled for that region.
#pragma once

#include <immintrin.h>

namespace rarere {
namespace {

inline void IncludeInLanesSse41(__m128i& largest, __m128i& smallestNonzero, __m128 values) {
    const __m128i magnitudeMask = _mm_set1_epi32(0x7fffffff);  // also INT32_MAX, which a zero counts as
    const __m128i bits = _mm_and_si128(_mm_castps_si128(values), magnitudeMask);
    const __m128i zeroAsMax = _mm_and_si128(_mm_cmpeq_epi32(bits, _mm_setzero_si128()), magnitudeMask);
    largest = _mm_max_epi32(largest, bits);
    smallestNonzero = _mm_min_epi32(smallestNonzero, _mm_or_si128(bits, zeroAsMax));
}

}  // namespace
}  // namespace rarere

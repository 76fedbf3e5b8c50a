// The conversions of VectorLanes<8> at AVX2: eight lanes take two 256-bit
// registers a vector of doubles, and GCC splits every operation into two.
// This form is slower than four lanes; it lets the eight-lane code run,
// bit for bit, on processors without AVX-512.
//
// Include this only after simd/avx2_target_begin.h, and never in the same
// file as simd/lanes_avx512.h: everything here is compiled for AVX2 and has
// internal linkage.
#pragma once

#include <immintrin.h>

#include "simd/vector_lanes.h"

namespace rarere {
namespace {

// vcvtps2pd and vcvtpd2ps for each four lanes.
RARERE_LANES_INLINE D8 Wide(F8 v) {
    const __m256 both = reinterpret_cast<__m256>(v);
    const __m256d low = _mm256_cvtps_pd(_mm256_castps256_ps128(both));
    const __m256d high = _mm256_cvtps_pd(_mm256_extractf128_ps(both, 1));
    return D8{low[0], low[1], low[2], low[3], high[0], high[1], high[2], high[3]};
}
RARERE_LANES_INLINE F8 Narrow(D8 v) {
    const __m128 low = _mm256_cvtpd_ps(__m256d{v[0], v[1], v[2], v[3]});
    const __m128 high = _mm256_cvtpd_ps(__m256d{v[4], v[5], v[6], v[7]});
    return reinterpret_cast<F8>(_mm256_set_m128(high, low));
}

}  // namespace
}  // namespace rarere

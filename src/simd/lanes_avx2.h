// The lane types at AVX2 width: Avx2Lanes, four doubles to a 256-bit
// register, for the kernels written over a lane type (simd/lanes.h), and
// the conversions of VectorLanes<4>, four floats beside four doubles, for
// code that holds floats, doubles and masks side by side.
//
// Include this only after simd/avx2_target_begin.h: everything here is
// compiled for AVX2 and has internal linkage.
#pragma once

#include <cstdint>
#include <immintrin.h>

#include "simd/vector_lanes.h"
#include "math/exact_sums_sse41.h"

namespace rarere {
namespace {

struct Avx2Lanes {
    using D = __m256d;
    static constexpr int kWidth = 4;
    static D Set(double v) { return _mm256_set1_pd(v); }
    static D Iota(double base) { return _mm256_set_pd(base + 3.0, base + 2.0, base + 1.0, base); }
    static D Add(D a, D b) { return _mm256_add_pd(a, b); }
    static D Sub(D a, D b) { return _mm256_sub_pd(a, b); }
    static D Mul(D a, D b) { return _mm256_mul_pd(a, b); }
    static D Div(D a, D b) { return _mm256_div_pd(a, b); }
    static D WidenFloats(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
    static D LoadDoubles(const double* p) { return _mm256_loadu_pd(p); }
    static void StoreDoubles(double* p, D v) { _mm256_storeu_pd(p, v); }
    static D RoundToFloat(D v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }
    static void StoreFloats(float* p, D v) { _mm_storeu_ps(p, _mm256_cvtpd_ps(v)); }
    // v + v shifted up one lane, then that plus itself shifted up two.
    static D InclusiveSums(D v) {
        const D byOne = _mm256_blend_pd(_mm256_permute4x64_pd(v, 0x90), _mm256_setzero_pd(), 0x1);
        const D pairs = _mm256_add_pd(v, byOne);
        return _mm256_add_pd(pairs,
                             _mm256_insertf128_pd(_mm256_setzero_pd(), _mm256_castpd256_pd128(pairs), 1));
    }
    static D BroadcastLast(D v) { return _mm256_permute4x64_pd(v, 0xff); }
    static D WidenLanes(__m128 low, __m128) { return _mm256_cvtps_pd(low); }
    static void IncludeMagnitudes(__m128i& largest, __m128i& smallestNonzero, __m128 values) {
        IncludeInLanesSse41(largest, smallestNonzero, values);
    }
};

// One vcvtps2pd: GCC 12 lowers __builtin_convertvector from four floats to
// four doubles as two halves through the stack.
RARERE_LANES_INLINE D4 Wide(F4 v) {
    return reinterpret_cast<D4>(_mm256_cvtps_pd(reinterpret_cast<__m128>(v)));
}
RARERE_LANES_INLINE F4 Narrow(D4 v) { return __builtin_convertvector(v, F4); }

// One vcvtdq2pd and one vpmovsxdq: GCC 12 lowers these conversions of four
// lanes as two halves and an insert; the narrowing of a mask, which keeps
// the low half of each lane, as two permutes and three shuffles.
RARERE_LANES_INLINE D4 WideIndex(I4 v) {
    return reinterpret_cast<D4>(_mm256_cvtepi32_pd(reinterpret_cast<__m128i>(v)));
}
RARERE_LANES_INLINE L4 WideMask(I4 m) {
    return reinterpret_cast<L4>(_mm256_cvtepi32_epi64(reinterpret_cast<__m128i>(m)));
}
RARERE_LANES_INLINE I4 NarrowMask(L4 m) {
    const __m256 bits = reinterpret_cast<__m256>(m);
    return reinterpret_cast<I4>(
        _mm_shuffle_ps(_mm256_castps256_ps128(bits), _mm256_extractf128_ps(bits, 1), 0x88));
}

// Blends on the mask's sign bits. The lanes' masks are all ones or zeros
// (comparisons, flags and their &, | and ~), where that is the selection of
// Pick; GCC's `m ? a : b` compares a mask it did not make itself with zero
// first, twice for a mask of doubles.
RARERE_LANES_INLINE D4 Pick(L4 m, D4 a, D4 b) {
    return reinterpret_cast<D4>(_mm256_blendv_pd(reinterpret_cast<__m256d>(b), reinterpret_cast<__m256d>(a),
                                                 reinterpret_cast<__m256d>(m)));
}
RARERE_LANES_INLINE F4 Pick(I4 m, F4 a, F4 b) {
    return reinterpret_cast<F4>(
        _mm_blendv_ps(reinterpret_cast<__m128>(b), reinterpret_cast<__m128>(a), reinterpret_cast<__m128>(m)));
}
RARERE_LANES_INLINE I4 Pick(I4 m, I4 a, I4 b) {
    return reinterpret_cast<I4>(_mm_blendv_epi8(reinterpret_cast<__m128i>(b), reinterpret_cast<__m128i>(a),
                                                reinterpret_cast<__m128i>(m)));
}

}  // namespace
}  // namespace rarere

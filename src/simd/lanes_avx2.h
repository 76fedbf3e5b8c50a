// The lane types at AVX2 width: Avx2Lanes, four doubles to a 256-bit
// register, for the kernels written over a lane type (simd/lanes.h), and
// GCC vector types of four elements with their conversions and selections,
// for code that holds floats, doubles and masks side by side.
//
// Include this only after simd/avx2_target_begin.h: everything here is
// compiled for AVX2 and has internal linkage.
#pragma once

#include <cstdint>
#include <immintrin.h>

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
        return _mm256_add_pd(pairs, _mm256_insertf128_pd(_mm256_setzero_pd(), _mm256_castpd256_pd128(pairs), 1));
    }
    static D BroadcastLast(D v) { return _mm256_permute4x64_pd(v, 0xff); }
    static D WidenLanes(__m128 low, __m128) { return _mm256_cvtps_pd(low); }
    static void IncludeMagnitudes(__m128i& largest, __m128i& smallestNonzero, __m128 values) {
        IncludeInLanesSse41(largest, smallestNonzero, values);
    }
};

constexpr int kVectorLanes = 4;

// One element a lane: four floats to a 128-bit register, four doubles to a
// 256-bit one.
typedef float F4 __attribute__((vector_size(4 * kVectorLanes)));
typedef double D4 __attribute__((vector_size(8 * kVectorLanes)));
typedef std::int32_t I4 __attribute__((vector_size(4 * kVectorLanes)));
typedef std::int64_t L4 __attribute__((vector_size(8 * kVectorLanes)));

#define RARERE_LANES_INLINE inline __attribute__((always_inline))

// One vcvtps2pd: GCC 12 lowers __builtin_convertvector from four floats to
// four doubles as two halves through the stack.
RARERE_LANES_INLINE D4 Wide(F4 v) { return reinterpret_cast<D4>(_mm256_cvtps_pd(reinterpret_cast<__m128>(v))); }
RARERE_LANES_INLINE F4 Narrow(D4 v) { return __builtin_convertvector(v, F4); }
RARERE_LANES_INLINE D4 WideIndex(I4 v) { return __builtin_convertvector(v, D4); }
RARERE_LANES_INLINE L4 WideMask(I4 m) { return __builtin_convertvector(m, L4); }
RARERE_LANES_INLINE I4 NarrowMask(L4 m) { return __builtin_convertvector(m, I4); }
RARERE_LANES_INLINE D4 Splat(double v) { return D4{} + v; }
RARERE_LANES_INLINE F4 SplatF(float v) { return F4{} + v; }
RARERE_LANES_INLINE I4 SplatI(std::int32_t v) { return I4{} + v; }
// a where the mask lane is all ones, b where it is zero: a blend, no branch.
RARERE_LANES_INLINE F4 Pick(I4 m, F4 a, F4 b) { return m ? a : b; }
RARERE_LANES_INLINE I4 Pick(I4 m, I4 a, I4 b) { return m ? a : b; }
RARERE_LANES_INLINE D4 Pick(L4 m, D4 a, D4 b) { return m ? a : b; }
// The regime step's a > b ? a : b and a < b ? a : b, NaN included.
RARERE_LANES_INLINE D4 Greater(D4 a, D4 b) { return Pick(a > b, a, b); }
RARERE_LANES_INLINE D4 Smaller(D4 a, D4 b) { return Pick(a < b, a, b); }

}  // namespace
}  // namespace rarere

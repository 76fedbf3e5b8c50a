// The lane types at AVX2 width: Avx2Lanes, four doubles to a 256-bit
// register, for the kernels written over a lane type (simd/lanes.h), and
// Avx2VectorLanes<N>, GCC vector types of four or eight lanes with their
// conversions, for code that holds floats, doubles and masks side by side.
// Eight lanes take two 256-bit registers a vector; GCC splits every
// operation into two.
//
// Include this only after simd/avx2_target_begin.h: everything here is
// compiled for AVX2 and has internal linkage.
#pragma once

#include <cstdint>
#include <immintrin.h>

#include "simd/vector_lanes.h"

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
};

template <int N>
struct Avx2VectorLanes : VectorLanes<N> {
    static_assert(N == 4 || N == 8, "four lanes to a 256-bit register of doubles, or two such registers");
    using typename VectorLanes<N>::F;
    using typename VectorLanes<N>::D;

    // vcvtps2pd for each four lanes: GCC 12 lowers __builtin_convertvector
    // from floats to doubles as two halves through the stack.
    static RARERE_LANES_INLINE D Wide(F v) {
        if constexpr (N == 4) {
            return reinterpret_cast<D>(_mm256_cvtps_pd(reinterpret_cast<__m128>(v)));
        } else {
            const __m256 both = reinterpret_cast<__m256>(v);
            const __m256d low = _mm256_cvtps_pd(_mm256_castps256_ps128(both));
            const __m256d high = _mm256_cvtps_pd(_mm256_extractf128_ps(both, 1));
            return D{low[0], low[1], low[2], low[3], high[0], high[1], high[2], high[3]};
        }
    }
    static RARERE_LANES_INLINE F Narrow(D v) {
        if constexpr (N == 4) {
            return __builtin_convertvector(v, F);
        } else {
            const __m128 low = _mm256_cvtpd_ps(__m256d{v[0], v[1], v[2], v[3]});
            const __m128 high = _mm256_cvtpd_ps(__m256d{v[4], v[5], v[6], v[7]});
            return reinterpret_cast<F>(_mm256_set_m128(high, low));
        }
    }
};

}  // namespace
}  // namespace rarere

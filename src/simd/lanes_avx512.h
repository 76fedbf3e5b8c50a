// The lane types at AVX-512: Avx512Lanes, eight doubles to a 512-bit
// register, for the kernels written over a lane type (simd/lanes.h), and the
// conversions of VectorLanes<8>, eight floats to a 256-bit register, for the
// engine's lanes. Every operation acts on each lane as the scalar double
// operation would, so the kernels give the same bits at this width as at
// every other.
//
// Include this only after simd/avx512_target_begin.h, and never in the same
// file as simd/lanes8_avx2.h: everything here is compiled for AVX-512 and
// has internal linkage.
#pragma once

#include <immintrin.h>

#include "simd/vector_lanes.h"
#include "math/exact_sums_sse41.h"

namespace rarere {
namespace {

// GCC 12's unmasked forms of a few conversions and permutations pass an
// undefined register through and warn about it; the zero-masking forms with
// every lane selected are the same instructions.
constexpr __mmask8 kAllLanes = 0xff;

struct Avx512Lanes {
    using D = __m512d;
    static constexpr int kWidth = 8;
    static D Set(double v) { return _mm512_set1_pd(v); }
    // base + j in lane j: each sum of whole numbers far below 2^53 is exact.
    static D Iota(double base) {
        return _mm512_add_pd(_mm512_set1_pd(base), _mm512_setr_pd(0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0));
    }
    static D Add(D a, D b) { return _mm512_add_pd(a, b); }
    static D Sub(D a, D b) { return _mm512_sub_pd(a, b); }
    static D Mul(D a, D b) { return _mm512_mul_pd(a, b); }
    static D Div(D a, D b) { return _mm512_div_pd(a, b); }
    // One vcvtps2pd: GCC 12 lowers the generic eight-float conversion as two halves.
    static D WidenFloats(const float* p) { return _mm512_maskz_cvtps_pd(kAllLanes, _mm256_loadu_ps(p)); }
    static D LoadDoubles(const double* p) { return _mm512_loadu_pd(p); }
    static void StoreDoubles(double* p, D v) { _mm512_storeu_pd(p, v); }
    static D RoundToFloat(D v) {
        return _mm512_maskz_cvtps_pd(kAllLanes, _mm512_maskz_cvtpd_ps(kAllLanes, v));
    }
    static void StoreFloats(float* p, D v) { _mm256_storeu_ps(p, _mm512_maskz_cvtpd_ps(kAllLanes, v)); }
    // v shifted up by one, two and four lanes with zeros below, each added in turn.
    static D InclusiveSums(D v) {
        const __m512i zero = _mm512_setzero_si512();
        __m512i bits = _mm512_castpd_si512(v);
        v = _mm512_add_pd(v, _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(kAllLanes, bits, zero, 7)));
        bits = _mm512_castpd_si512(v);
        v = _mm512_add_pd(v, _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(kAllLanes, bits, zero, 6)));
        bits = _mm512_castpd_si512(v);
        return _mm512_add_pd(v, _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(kAllLanes, bits, zero, 4)));
    }
    static D BroadcastLast(D v) { return _mm512_maskz_permutexvar_pd(kAllLanes, _mm512_set1_epi64(7), v); }
    static D WidenLanes(__m128 low, __m128 high) {
        return _mm512_maskz_cvtps_pd(kAllLanes, _mm256_set_m128(high, low));
    }
    static void IncludeMagnitudes(__m128i& largest, __m128i& smallestNonzero, __m128 values) {
        IncludeInLanesSse41(largest, smallestNonzero, values);
    }
};

// One vcvtps2pd and one vcvtpd2ps: GCC 12 lowers __builtin_convertvector
// between eight floats and eight doubles as two halves. The forms under a
// full mask are the same instructions; their zero source, unlike the
// undefined one of the plain forms, raises no warning.
RARERE_LANES_INLINE D8 Wide(F8 v) {
    return reinterpret_cast<D8>(_mm512_mask_cvtps_pd(_mm512_setzero_pd(), 0xff, reinterpret_cast<__m256>(v)));
}
RARERE_LANES_INLINE F8 Narrow(D8 v) {
    return reinterpret_cast<F8>(
        _mm512_mask_cvtpd_ps(_mm256_setzero_ps(), 0xff, reinterpret_cast<__m512d>(v)));
}

}  // namespace
}  // namespace rarere

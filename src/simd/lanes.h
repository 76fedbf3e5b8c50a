// Lane types for the window kernels: a lane carries one bar's sums. Every
// operation acts on each lane exactly as the scalar double operation would
// (IEEE add, multiply, divide, round to float), so a kernel written once over
// these types gives the same bits at every width.
//
// Everything here has internal linkage: the AVX2 file compiles these
// templates for its own wider type, and no inline function may be shared
// between code built for different instruction sets.
#pragma once

#include <cstdint>
#include <emmintrin.h>

namespace rarere {
namespace {

// The float at p as a double, through a full-register conversion: the
// scalar cvtss2sd keeps the rest of its target register, and so waits for
// whatever last wrote it, which in a sliding loop is the previous bar's
// arithmetic.
inline double WidenFloatAt(const float* p) { return _mm_cvtsd_f64(_mm_cvtps_pd(_mm_load_ss(p))); }

struct ScalarLanes {
    using D = double;
    static constexpr int kWidth = 1;
    static D Set(double v) { return v; }
    static D Iota(double base) { return base; }  // lane j holds base + j
    static D Add(D a, D b) { return a + b; }
    static D Sub(D a, D b) { return a - b; }
    static D Mul(D a, D b) { return a * b; }
    static D Div(D a, D b) { return a / b; }
    static D WidenFloats(const float* p) { return static_cast<double>(*p); }
    static D LoadDoubles(const double* p) { return *p; }
    static void StoreDoubles(double* p, D v) { *p = v; }
    // Rounded to single precision and widened back: a value held as float.
    // Through the vector conversions: GCC 12's vectorizer, pairing two bars'
    // scalar code, was seen to drop the plain casts' round trip.
    static D RoundToFloat(D v) { return _mm_cvtsd_f64(_mm_cvtps_pd(_mm_cvtpd_ps(_mm_set_sd(v)))); }
    static void StoreFloats(float* p, D v) { *p = static_cast<float>(v); }
    // Lane j := v[0] + ... + v[j], and every lane := the last one.
    static D InclusiveSums(D v) { return v; }
    static D BroadcastLast(D v) { return v; }
    // Lane j := float j of low, then of high, as a double.
    static D WidenLanes(__m128 low, __m128) { return static_cast<double>(_mm_cvtss_f32(low)); }
};

struct Sse2Lanes {
    using D = __m128d;
    static constexpr int kWidth = 2;
    static D Set(double v) { return _mm_set1_pd(v); }
    static D Iota(double base) { return _mm_set_pd(base + 1.0, base); }
    static D Add(D a, D b) { return _mm_add_pd(a, b); }
    static D Sub(D a, D b) { return _mm_sub_pd(a, b); }
    static D Mul(D a, D b) { return _mm_mul_pd(a, b); }
    static D Div(D a, D b) { return _mm_div_pd(a, b); }
    static D WidenFloats(const float* p) {
        return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    }
    static D LoadDoubles(const double* p) { return _mm_loadu_pd(p); }
    static void StoreDoubles(double* p, D v) { _mm_storeu_pd(p, v); }
    static D RoundToFloat(D v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); }
    static void StoreFloats(float* p, D v) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(_mm_cvtpd_ps(v)));
    }
    static D InclusiveSums(D v) { return _mm_add_pd(v, _mm_unpacklo_pd(_mm_setzero_pd(), v)); }
    static D BroadcastLast(D v) { return _mm_unpackhi_pd(v, v); }
    static D WidenLanes(__m128 low, __m128) { return _mm_cvtps_pd(low); }
};

}  // namespace
}  // namespace rarere

// The one-bar steps' lane type: GCC vectors of a single element, so that the
// engine's arithmetic written over a lane type (step_arithmetic.h) serves
// one bar at a time as it serves the lanes of the stretches side by side:
// comparisons give masks of all ones or zeros, selections blend bits. Each
// operation on an element is the scalar IEEE operation; the compiler emits
// scalar SSE2 code for it.
//
// Also the SSE2 register of two doubles in which the one-bar steps fit a
// pair of series side by side (pair_fit.h).
//
// Include this before step_arithmetic.h, as the lanes include their own
// lane type first, and only in code of the SSE2 baseline: the AVX2 code has
// its own lane types (one of them the same type as __m128).
#pragma once

#include <cstdint>
#include <emmintrin.h>

namespace rarere {
namespace {

typedef float F1 __attribute__((vector_size(4)));
typedef double D1 __attribute__((vector_size(8)));
typedef std::int32_t I1 __attribute__((vector_size(4)));
typedef std::int64_t L1 __attribute__((vector_size(8)));

struct OneBarLanes {
    using F = F1;
    using D = D1;
    using I = I1;
    using L = L1;
    static constexpr int kWidth = 1;
};

inline D1 Wide(F1 v) { return D1{static_cast<double>(v[0])}; }
inline F1 Narrow(D1 v) { return F1{static_cast<float>(v[0])}; }
inline D1 WideIndex(I1 v) { return D1{static_cast<double>(v[0])}; }
inline L1 WideMask(I1 m) { return L1{m[0]}; }
inline I1 NarrowMask(L1 m) { return I1{static_cast<std::int32_t>(m[0])}; }
// a where the mask is all ones, b where it is zero: bits blended, no branch.
inline F1 Pick(I1 m, F1 a, F1 b) {
    return reinterpret_cast<F1>((reinterpret_cast<I1>(a) & m) | (reinterpret_cast<I1>(b) & ~m));
}
inline I1 Pick(I1 m, I1 a, I1 b) { return (a & m) | (b & ~m); }
inline D1 Pick(L1 m, D1 a, D1 b) {
    return reinterpret_cast<D1>((reinterpret_cast<L1>(a) & m) | (reinterpret_cast<L1>(b) & ~m));
}

// Two lanes: the low two floats of an SSE2 register and two doubles.
inline __m128d Wide(__m128 v) { return _mm_cvtps_pd(v); }
inline __m128 Narrow(__m128d v) { return _mm_cvtpd_ps(v); }

}  // namespace
}  // namespace rarere

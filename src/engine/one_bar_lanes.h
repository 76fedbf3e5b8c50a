// The one-bar steps' lane type: plain floats, doubles and 32-bit integers,
// so that the engine's steps written over a lane type (step_arithmetic.h,
// steps.h) serve one bar at a time as they serve the lanes of the stretches
// side by side. Every operation is the scalar IEEE operation the vector
// lanes perform on each lane.
//
// A mask here is a truth value, 0 or 1, where the vector lanes hold 0 or all
// ones. The steps combine masks only with &, | and ~, and take ~m only under
// an & with another mask or a flag, which gives the same truth either way;
// and Pick(m, a, b) is m ? a : b, which gives the same value as a blend of
// bits under a mask. The compiler chooses a branch or a conditional move for
// each selection.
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

struct OneBarLanes {
    using F = float;
    using D = double;
    using I = std::int32_t;
    static constexpr int kWidth = 1;
};

inline double Wide(float v) { return static_cast<double>(v); }
inline float Narrow(double v) { return static_cast<float>(v); }
inline double WideIndex(std::int32_t v) { return static_cast<double>(v); }
inline std::int32_t WideMask(std::int32_t m) { return m; }
inline std::int32_t NarrowMask(bool m) { return m ? 1 : 0; }
template <class T>
inline T Pick(std::int32_t m, T a, T b) {
    return m != 0 ? a : b;
}

// Two lanes: the low two floats of an SSE2 register and two doubles.
inline __m128d Wide(__m128 v) { return _mm_cvtps_pd(v); }
inline __m128 Narrow(__m128d v) { return _mm_cvtpd_ps(v); }

}  // namespace
}  // namespace rarere

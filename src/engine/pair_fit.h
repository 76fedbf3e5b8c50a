// The one-bar steps' fits of the trend and channel lines. Include it only
// in code of the SSE2 baseline (it uses step_arithmetic.h).
//
// Two least-squares fits that share their window, run side by side in one
// SSE2 register: lane 0 fits the lower series, lane 1 the upper one, each
// with FitEndValue's double operations in FitEndValue's order. The sums are
// kept from bar to bar while the window keeps its first bar, and start
// again from it when it changes: extending them by the new element gives
// exactly the fresh sums (docs/fast-paths.md, "Kept sums: a window
// that keeps its first bar").
#pragma once

#include <cstdint>
#include <emmintrin.h>

#include "engine/carry.h"
#include "engine/one_bar_lanes.h"
// After the lane type, whose operations it uses.
#include "engine/step_arithmetic.h"

namespace rarere {
namespace {

struct PairEnd {
    float lower, upper;
};

namespace pair_fit_detail {

inline __m128d WidenPair(const float* lower, const float* upper, std::int32_t index) {
    return _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(lower + index), _mm_load_ss(upper + index)));
}

inline void FoldIn(PairWindowSums& s, const float* lower, const float* upper, std::int32_t index) {
    const __m128d x = _mm_set1_pd(static_cast<double>(index));
    const __m128d y = WidenPair(lower, upper, index);
    s.sx = _mm_add_pd(s.sx, x);
    s.sy = _mm_add_pd(s.sy, y);
    s.sxy = _mm_add_pd(s.sxy, _mm_mul_pd(y, x));
    s.sxx = _mm_add_pd(s.sxx, _mm_mul_pd(x, x));
    s.last = index;
}

}  // namespace pair_fit_detail

// FitEndValue(lower, i - n + 1, n).value and FitEndValue(upper, i - n + 1, n).value,
// the window clipped to index 0 the same way; `sums` carries over to the next call.
inline PairEnd PairEndValues(PairWindowSums& sums, const float* lower, const float* upper, std::int32_t i,
                             std::int32_t n) {
    using pair_fit_detail::FoldIn;
    // 0 <= i and 1 <= n: i - n + 1 stays within the 32-bit range.
    const std::int32_t x0 = i - n + 1;
    const std::int32_t first = x0 < 0 ? 0 : x0;
    const std::int32_t length = i - first + 1;
    if (length < 2) return PairEnd{0.0f, 0.0f};
    if (sums.first != first || sums.last != i - 1) {
        sums = NoPairWindowSums();
        sums.first = first;
        for (std::int32_t j = first; j < i; ++j) FoldIn(sums, lower, upper, j);
    }
    FoldIn(sums, lower, upper, i);

    const __m128d count = _mm_set1_pd(static_cast<double>(length));
    const __m128d last = _mm_set1_pd(static_cast<double>(i));
    const __m128 end = _mm_cvtpd_ps(LineEndValue(count, sums.sx, sums.sxx, sums.sy, sums.sxy, last));
    return PairEnd{_mm_cvtss_f32(end), _mm_cvtss_f32(_mm_shuffle_ps(end, end, 1))};
}

}  // namespace
}  // namespace rarere

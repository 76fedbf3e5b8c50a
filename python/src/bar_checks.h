// The tool's rules for the prices of a bar, on arrays: a price that is NaN is
// missing; a bar with some prices missing is refused, a row with all of them
// missing is skipped; bars that are kept but usually mean a fault in the data
// (the tool's rule, bars/doubtful_bar.h) are counted per kind with the first
// position.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bars/doubtful_bar.h"

namespace rarere::python {

// The tool's kinds, in its order, which the package's warnings follow.
using BarCheckKind = tool::SuspectKind;
using tool::kCloseOutside, tool::kHighBelowLow, tool::kNotPositive, tool::kSkippedRow;
constexpr int kBarCheckKinds = tool::kSuspectKinds;

struct BarChecks {
    std::int32_t firstPartial = -1;  // the first bar with some prices missing, others not
    std::int32_t count[kBarCheckKinds] = {};
    std::int32_t first[kBarCheckKinds] = {-1, -1, -1, -1};
};

// high and low are null for closes alone (then only prices of zero or below
// are suspect). Values are taken as the floats they become.
template <class Price>
BarChecks CheckBars(const Price* high, const Price* low, const Price* close, std::int32_t count);

template <class Price>
inline bool Missing(Price value) {
    const float f = static_cast<float>(value);
    return f != f;
}

#if defined(__SSE2__)
// Four prices as floats; doubles become the floats static_cast gives (round
// to nearest).
inline __m128 Load4(const float* p) { return _mm_loadu_ps(p); }
inline __m128 Load4(const double* p) {
    return _mm_movelh_ps(_mm_cvtpd_ps(_mm_loadu_pd(p)), _mm_cvtpd_ps(_mm_loadu_pd(p + 2)));
}

// All ones in the lanes of bars that CheckBars must look at: a price
// missing, zero or below, the high below the low, the close outside.
inline __m128 LookCloser(__m128 h, __m128 l, __m128 c) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 missing = _mm_or_ps(_mm_cmpunord_ps(h, l), _mm_cmpunord_ps(c, c));
    const __m128 notPositive =
        _mm_or_ps(_mm_cmple_ps(c, zero), _mm_or_ps(_mm_cmple_ps(h, zero), _mm_cmple_ps(l, zero)));
    const __m128 outside = _mm_or_ps(_mm_cmplt_ps(h, l), _mm_or_ps(_mm_cmplt_ps(c, l), _mm_cmpgt_ps(c, h)));
    return _mm_or_ps(missing, _mm_or_ps(notPositive, outside));
}
#endif

// The same for one bar.
inline bool LookCloser(float h, float l, float c) {
    return h != h || l != l || c != c || tool::SuspectKinds(h, l, c, true) != 0;
}

}  // namespace rarere::python

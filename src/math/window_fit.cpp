#include "math/window_fit.h"

#include <bit>
#include <cstdint>
#include <xmmintrin.h>

#include "math/window_fit_levels.h"
#include "simd/level_functions.h"

#include "math/window_fit_kernels.h"

namespace rarere {
namespace {

// Where two NaNs meet in one operation, the payload that survives is the
// one the compiler happened to put first, and builds of the same fit at
// another width or grouping of bars (a pass cut at another bar, a pass
// resumed) order them differently. A window that holds a NaN has a NaN end
// value, since its sum of samples is one: it gets the window's first NaN,
// quieted, the payload of one of its operands whatever the build.
//
// Whether any end value is a NaN, four at a time: the compiler keeps a
// loop of `v != v` one float a step, and every window fit pays the scan.
bool AnyNan(const float* values, std::int32_t count) {
    __m128 unordered = _mm_setzero_ps();
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 v = _mm_loadu_ps(values + i);
        unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(v, v));
    }
    bool anyNan = _mm_movemask_ps(unordered) != 0;
    for (; i < count; ++i) anyNan |= values[i] != values[i];
    return anyNan;
}

void SettleNanEndValues(const float* series, std::int32_t first, std::int32_t end, std::int32_t n,
                        float* into) {
    if (first >= end || !AnyNan(into, end - first)) return;
    for (std::int32_t i = first; i < end; ++i) {
        if (into[i - first] == into[i - first]) continue;
        for (std::int32_t k = i - n + 1; k <= i; ++k) {
            const std::uint32_t bits = std::bit_cast<std::uint32_t>(series[k]);
            if ((bits & 0x7fffffffu) > 0x7f800000u) {
                into[i - first] = std::bit_cast<float>(bits | 0x00400000u);
                break;
            }
        }
    }
}

// A window of fewer than two samples fits no line: FitEndValue gives 0.0.
void ZeroFill(std::int32_t first, std::int32_t end, float* into) {
    for (std::int32_t i = first; i < end; ++i) into[i - first] = 0.0f;
}

template <class V>
void ConstantEndValuesLanes(float sample, std::int32_t first, std::int32_t end, std::int32_t n, float* into) {
    FitEndValuesLanes<V>(ConstantSamples{sample}, first, end, n, into);
}

using SeriesBuild = void (*)(const float*, std::int32_t, std::int32_t, std::int32_t, float*);
using ConstantBuild = void (*)(float, std::int32_t, std::int32_t, std::int32_t, float*);

constexpr LevelFunctions<SeriesBuild> kSeriesEndValues{
    .scalar = SeriesEndValuesLanes<ScalarLanes>,
    .sse2 = SeriesEndValuesLanes<Sse2Lanes>,
    .avx2 = WindowEndValuesAvx2,
    .avx512 = WindowEndValuesAvx512,
};

constexpr LevelFunctions<ConstantBuild> kConstantEndValues{
    .scalar = ConstantEndValuesLanes<ScalarLanes>,
    .sse2 = ConstantEndValuesLanes<Sse2Lanes>,
    .avx2 = WindowEndValuesConstantAvx2,
    .avx512 = WindowEndValuesConstantAvx512,
};

}  // namespace

void WindowEndValuesInto(const float* series, std::int32_t first, std::int32_t end, std::int32_t n,
                         float* into) {
    if (n < 2) return ZeroFill(first, end, into);
    ForActiveLevel(kSeriesEndValues)(series, first, end, n, into);
    SettleNanEndValues(series, first, end, n, into);
}

void WindowEndValues(const float* series, std::int32_t first, std::int32_t end, std::int32_t n, float* out) {
    if (first < end) WindowEndValuesInto(series, first, end, n, out + first);
}

void WindowEndValuesConstant(float sample, std::int32_t first, std::int32_t end, std::int32_t n, float* out) {
    if (first >= end) return;
    float* const into = out + first;
    if (n < 2) return ZeroFill(first, end, into);
    ForActiveLevel(kConstantEndValues)(sample, first, end, n, into);
}

}  // namespace rarere

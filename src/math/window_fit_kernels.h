// The window-fit kernels, written once over a lane type (see simd/lanes.h).
//
// Across bars: the sums of neighbouring bars' windows do not depend on each
// other, so lane j of a register can carry the sums of bar i + j. At step k
// lane j adds the element its own scalar loop would add at step k (element
// i + j - n + 1 + k of a fit): the lanes read consecutive elements, and each
// lane performs the scalar code's double operations in the scalar code's
// order. Vector IEEE operations act on each lane exactly like the scalar
// ones, so every bar gets the same bits.
//
// Include this after every other header: the AVX2 file compiles it under a
// target pragma, and only functions of internal linkage may follow that.
#pragma once

#include <cstdint>

#include "math/abscissa_sums.h"
#include "math/exact_sums.h"
#include "simd/lanes.h"

namespace rarere {
namespace {

struct SeriesSamples {
    const float* series;
    template <class V>
    typename V::D At(std::int64_t index) const {
        return V::WidenFloats(series + index);
    }
};

// A number argument stands for a series that holds it at every index.
struct ConstantSamples {
    double sample;
    template <class V>
    typename V::D At(std::int64_t) const {
        return V::Set(sample);
    }
};

// FitEndValue's line through the sums and its value at the last abscissas,
// the lanes of `last`, with the slope and intercept held as floats.
template <class V>
inline typename V::D EndValueFromSums(typename V::D count, typename V::D sx, typename V::D sy,
                                      typename V::D sxy, typename V::D sxx, typename V::D last) {
    using D = typename V::D;
    const D slope =
        V::Div(V::Sub(V::Mul(count, sxy), V::Mul(sy, sx)), V::Sub(V::Mul(count, sxx), V::Mul(sx, sx)));
    const D intercept = V::Div(V::Sub(sy, V::Mul(slope, sx)), count);
    return V::Add(V::Mul(last, V::RoundToFloat(slope)), V::RoundToFloat(intercept));
}

// End values of the windows of n samples ending at bars i ... i + G*W - 1,
// into out[0 ... G*W - 1].
template <class V, int G, class Samples>
inline void FitEndValuesGroup(const Samples& samples, std::int64_t i, std::int32_t n,
                              const AbscissaSums& plan, float* out) {
    using D = typename V::D;
    constexpr int W = V::kWidth;
    const std::int64_t x0 = i - n + 1;
    const D count = V::Set(static_cast<double>(n));
    const D one = V::Set(1.0);
    D sx[G], sy[G], sxy[G], sxx[G], x[G];
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) {
        x[g] = V::Iota(static_cast<double>(x0 + g * W));
        sx[g] = sy[g] = sxy[g] = sxx[g] = V::Set(0.0);
    }
    if (plan.closedForm) {
        for (std::int32_t k = 0; k < n; ++k) {
#pragma GCC unroll 8
            for (int g = 0; g < G; ++g) {
                const D y = samples.template At<V>(x0 + g * W + k);
                sy[g] = V::Add(sy[g], y);
                sxy[g] = V::Add(sxy[g], V::Mul(y, x[g]));
                x[g] = V::Add(x[g], one);
            }
        }
#pragma GCC unroll 8
        for (int g = 0; g < G; ++g)
            ClosedFormAbscissaSums<V>(plan, count, V::Iota(static_cast<double>(x0 + g * W)), sx[g], sxx[g]);
    } else {
        for (std::int32_t k = 0; k < n; ++k) {
#pragma GCC unroll 8
            for (int g = 0; g < G; ++g) {
                const D y = samples.template At<V>(x0 + g * W + k);
                sx[g] = V::Add(sx[g], x[g]);
                sy[g] = V::Add(sy[g], y);
                sxy[g] = V::Add(sxy[g], V::Mul(y, x[g]));
                sxx[g] = V::Add(sxx[g], V::Mul(x[g], x[g]));
                x[g] = V::Add(x[g], one);
            }
        }
    }
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g)
        V::StoreFloats(out + g * W, EndValueFromSums<V>(count, sx[g], sy[g], sxy[g], sxx[g],
                                                        V::Iota(static_cast<double>(i + g * W))));
}

// Bars per chunk of the sliding fits: the magnitudes are checked chunk by
// chunk, so that one stretch of awkward prices sends only its own chunk to
// the fresh sums.
constexpr int kSlideBars = 128;

// End values for the bars first ... first + count - 1 (count <= kSlideBars)
// from window sums slid along the series, when exact_sums.h allows it for
// every sample these windows touch and the abscissa sums have their exact
// closed form; false otherwise, with nothing written.
//
// The samples' magnitudes are checked first. Sy and Sxy of the first bar are
// summed in the fresh order. Each later bar's sums are the sums before it
// plus the differences between its new term and the term that left the
// window; lanes carry neighbouring bars, so lane j of W takes the last sums
// before them plus the differences of bars u ... u + j added together
// (InclusiveSums). Each term y * x is a multiple of g within one term's
// magnitude L * (end - 1), where end - 1 is the chunk's last bar, the largest
// abscissa its windows reach; each difference of two terms is within two;
// each sum of consecutive differences is the difference of two window sums,
// and of at most W differences; each window sum is within n terms. So every
// operand and partial result stays within (n + 2 * kMostLanes) terms'
// magnitude, the check makes all of them exact, and the slid sums are the
// fresh ones. Sy is bounded more tightly still.
template <class V>
bool SlideEndValues(const float* series, std::int64_t first, int count, std::int32_t n,
                    const AbscissaSums& plan, float* into) {
    using D = typename V::D;
    constexpr int W = V::kWidth;
    static_assert(W <= kMostLanes, "the check below covers at most kMostLanes differences");
    const std::int64_t end = first + count;
    if (!plan.closedForm) return false;
    const float* const window = series + (first - n + 1);
    const MagnitudeRange range = IncludeAll<V>(kNoMagnitudes, window, std::int64_t{n} - 1 + count);
    if (!SumsAreExact(range, static_cast<double>(n) + 2.0 * kMostLanes, static_cast<double>(end - 1)))
        return false;
    // The abscissas are carried as doubles, stepped by 1.0 (exact for whole
    // numbers this small): the 32-bit build has no instruction that turns a
    // 64-bit integer into a double.
    const double firstX = static_cast<double>(first - n + 1);
    double y = 0.0, xy = 0.0, x = firstX;
    for (std::int32_t k = 0; k < n; ++k, x += 1.0) {
        const double sample = WidenFloatAt(window + k);
        y += sample;
        xy += sample * x;
    }
    const double count1 = static_cast<double>(n);
    {
        double sx, sxx;
        ClosedFormAbscissaSums<ScalarLanes>(plan, count1, firstX, sx, sxx);
        into[0] = static_cast<float>(
            EndValueFromSums<ScalarLanes>(count1, sx, y, xy, sxx, firstX + (count1 - 1.0)));
    }
    // Bar u: the sample at window[n - 1 + u], at abscissa firstX + n - 1 + u
    // (the bar itself), enters; the one at window[u - 1], at firstX + u - 1,
    // leaves; the window then starts at firstX + u.
    int u = 1;
    if (u + W <= count) {
        const D countLanes = V::Set(count1), one = V::Set(1.0), step = V::Set(static_cast<double>(W));
        D entering = V::Iota(firstX + count1), leaving = V::Iota(firstX);
        D lastY = V::Set(y), lastXY = V::Set(xy);
        for (; u + W <= count; u += W) {
            const D in = V::WidenFloats(window + (n - 1 + u)), out = V::WidenFloats(window + (u - 1));
            const D changeY = V::InclusiveSums(V::Sub(in, out));
            const D changeXY = V::InclusiveSums(V::Sub(V::Mul(in, entering), V::Mul(out, leaving)));
            const D sy = V::Add(lastY, changeY), sxy = V::Add(lastXY, changeXY);
            // The next lanes' last sums by their own additions, off this one's path.
            lastY = V::Add(lastY, V::BroadcastLast(changeY));
            lastXY = V::Add(lastXY, V::BroadcastLast(changeXY));
            D sx, sxx;
            ClosedFormAbscissaSums<V>(plan, countLanes, V::Add(leaving, one), sx, sxx);
            V::StoreFloats(into + u, EndValueFromSums<V>(countLanes, sx, sy, sxy, sxx, entering));
            entering = V::Add(entering, step);
            leaving = V::Add(leaving, step);
        }
        alignas(64) double lanes[W];
        V::StoreDoubles(lanes, lastY);
        y = lanes[0];
        V::StoreDoubles(lanes, lastXY);
        xy = lanes[0];
    }
    for (double enteringX = firstX + static_cast<double>(n - 1 + u),
                leavingX = firstX + static_cast<double>(u - 1);
         u < count; ++u, enteringX += 1.0, leavingX += 1.0) {
        const double in = WidenFloatAt(window + (n - 1 + u)), out = WidenFloatAt(window + (u - 1));
        y += in - out;
        xy += in * enteringX - out * leavingX;
        double sx, sxx;
        ClosedFormAbscissaSums<ScalarLanes>(plan, count1, leavingX + 1.0, sx, sxx);
        into[u] = static_cast<float>(EndValueFromSums<ScalarLanes>(count1, sx, y, xy, sxx, enteringX));
    }
    return true;
}

// into[i - first] for first <= i < end, windows of n >= 2 samples, first >= n - 1.
template <class V, class Samples>
void FitEndValuesLanes(const Samples& samples, std::int32_t first, std::int32_t end, std::int32_t n,
                       float* into) {
    if (first >= end) return;
    constexpr int W = V::kWidth;
    const AbscissaSums plan = PlanAbscissaSums(n, std::int64_t{end} - n);
    std::int64_t i = first;
    for (; i + 2 * W <= end; i += 2 * W) FitEndValuesGroup<V, 2>(samples, i, n, plan, into + (i - first));
    for (; i + W <= end; i += W) FitEndValuesGroup<V, 1>(samples, i, n, plan, into + (i - first));
    for (; i < end; ++i) FitEndValuesGroup<ScalarLanes, 1>(samples, i, n, plan, into + (i - first));
}

// into[i - first] for first <= i < end over a series, n >= 2, first >= n - 1:
// each chunk slides its sums when it may, and sums afresh otherwise.
template <class V>
void SeriesEndValuesLanes(const float* series, std::int32_t first, std::int32_t end, std::int32_t n,
                          float* into) {
    if (first >= end) return;
    const AbscissaSums plan = PlanAbscissaSums(n, std::int64_t{end} - n);
    for (std::int64_t chunk = first; chunk < end; chunk += kSlideBars) {
        const int count = static_cast<int>(end - chunk < kSlideBars ? end - chunk : kSlideBars);
        float* const out = into + (chunk - first);
        if (!SlideEndValues<V>(series, chunk, count, n, plan, out))
            FitEndValuesLanes<V>(SeriesSamples{series}, static_cast<std::int32_t>(chunk),
                                 static_cast<std::int32_t>(chunk + count), n, out);
    }
}

}  // namespace
}  // namespace rarere

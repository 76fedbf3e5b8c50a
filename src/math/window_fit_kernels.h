// The window kernels, written once over a lane type (see lanes.h).
//
// Across bars: the sums of neighbouring bars' windows do not depend on each
// other, so lane j of a register can carry the sums of bar i + j. At step k
// lane j adds the element its own scalar loop would add at step k (element
// i + j - n + 1 + k of a fit, close of bar i + j - k of an average): the
// lanes read consecutive elements, and each lane performs the scalar code's
// double operations in the scalar code's order. Vector IEEE operations act
// on each lane exactly like the scalar ones, so every bar gets the same bits.
//
// Include this after every other header: the AVX2 file compiles it under a
// target pragma, and only functions of internal linkage may follow that.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

#include "host/call_record.h"
#include "math/exact_sums.h"
#include "simd/lanes.h"

namespace rarere {
namespace {

// Sums of the abscissas x0 ... x0 + n - 1 in closed form. Sx and Sxx are sums
// of non-negative integers: when the exact Sxx is at most 2^52, every term
// x * x and every partial sum of the scalar loop is an integer below 2^53,
// so the loop adds exactly and ends on the exact integer. The closed forms
//   Sx  = n*x0 + n(n-1)/2
//   Sxx = (n*(x0*x0) + x0*n(n-1)) + (n-1)n(2n-1)/6
// then give the same doubles: each product and partial sum is a
// non-negative integer at most Sxx, or n(n-1) <= 2*Sxx, all within 2^53, so
// these operations are exact too. Sxx grows with x0, so checking the last
// window of a call covers all of them; beyond 2^52 the kernel keeps the loop.
struct AbscissaSums {
    bool closedForm;
    double half;   // n(n-1)/2
    double pairs;  // n(n-1)
    double cubes;  // (n-1)n(2n-1)/6
};

AbscissaSums PlanAbscissaSums(std::int32_t n, std::int64_t lastX0) {
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 52;
    const std::uint64_t count = static_cast<std::uint64_t>(n);
    const std::uint64_t x0 = static_cast<std::uint64_t>(lastX0);
    const std::uint64_t pairs = count * (count - 1);  // n < 2^31: below 2^62
    std::uint64_t cubesTimesSix = 0, squares = 0, scaledSquares = 0, cross = 0, total = 0;
    bool overflow = __builtin_mul_overflow(pairs, 2 * count - 1, &cubesTimesSix);
    overflow |= __builtin_mul_overflow(x0, x0, &squares);
    overflow |= __builtin_mul_overflow(count, squares, &scaledSquares);
    overflow |= __builtin_mul_overflow(x0, pairs, &cross);
    overflow |= __builtin_add_overflow(scaledSquares, cross, &total);
    overflow |= __builtin_add_overflow(total, cubesTimesSix / 6, &total);
    if (overflow || total > kLimit) return AbscissaSums{false, 0.0, 0.0, 0.0};
    // Each is at most 2 * Sxx <= 2^53: converted exactly.
    return AbscissaSums{true, static_cast<double>(pairs / 2), static_cast<double>(pairs),
                        static_cast<double>(cubesTimesSix / 6)};
}

struct SeriesSamples {
    const float* series;
    template <class V>
    typename V::D At(std::int64_t index) const { return V::WidenFloats(series + index); }
};

// A number argument stands for a series that holds it at every index.
struct ConstantSamples {
    double sample;
    template <class V>
    typename V::D At(std::int64_t) const { return V::Set(sample); }
};

// Sx and Sxx of the windows whose first abscissas are the lanes of
// Iota(x0), in the closed forms that PlanAbscissaSums has found exact.
template <class V>
inline void ClosedFormAbscissaSums(const AbscissaSums& plan, typename V::D count, std::int64_t x0,
                                   typename V::D& sx, typename V::D& sxx) {
    const typename V::D first = V::Iota(static_cast<double>(x0));
    sx = V::Add(V::Mul(count, first), V::Set(plan.half));
    sxx = V::Add(V::Add(V::Mul(count, V::Mul(first, first)), V::Mul(first, V::Set(plan.pairs))),
                 V::Set(plan.cubes));
}

// FitEndValue's line through the sums and its value at the last abscissas,
// the lanes of Iota(last), with the slope and intercept held as floats.
template <class V>
inline typename V::D EndValueFromSums(typename V::D count, typename V::D sx, typename V::D sy,
                                      typename V::D sxy, typename V::D sxx, std::int64_t last) {
    using D = typename V::D;
    const D slope = V::Div(V::Sub(V::Mul(count, sxy), V::Mul(sy, sx)), V::Sub(V::Mul(count, sxx), V::Mul(sx, sx)));
    const D intercept = V::Div(V::Sub(sy, V::Mul(slope, sx)), count);
    return V::Add(V::Mul(V::Iota(static_cast<double>(last)), V::RoundToFloat(slope)), V::RoundToFloat(intercept));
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
        for (int g = 0; g < G; ++g) ClosedFormAbscissaSums<V>(plan, count, x0 + g * W, sx[g], sxx[g]);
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
    for (int g = 0; g < G; ++g) V::StoreFloats(out + g * W, EndValueFromSums<V>(count, sx[g], sy[g], sxy[g], sxx[g], i + g * W));
}

// Bars per chunk of the sliding fits: the magnitudes are checked chunk by
// chunk, so that one stretch of awkward prices sends only its own chunk to
// the fresh sums.
constexpr int kSlideBars = 128;

// End values for the bars first ... first + count - 1 (count <= kSlideBars)
// from window sums slid along the series, when exact_sums.h allows it for
// every sample these windows touch and the abscissa sums have their exact
// closed form; false otherwise, with nothing written. Sy and Sxy of the
// first bar are summed in the fresh order; each later bar adds the
// difference between its new term and the term that left the window. Each
// term y * x, each difference of two terms and each sum stays within n + 2
// terms' magnitude, so the check makes all of them exact.
template <class V>
bool SlideEndValues(const float* series, std::int64_t first, int count, std::int32_t n, const AbscissaSums& plan,
                    float* into) {
    using D = typename V::D;
    constexpr int W = V::kWidth;
    const std::int64_t end = first + count;
    if (!plan.closedForm) return false;
    alignas(32) double sy[kSlideBars], sxy[kSlideBars];
    // The abscissas are carried as doubles, stepped by 1.0 (exact for whole
    // numbers this small): the 32-bit build has no instruction that turns a
    // 64-bit integer into a double. Each sample's magnitude is taken as the
    // sample is read, and the check comes before any end value is written.
    const float* const window = series + (first - n + 1);
    const double firstX = static_cast<double>(first - n + 1);
    MagnitudeRange range = kNoMagnitudes;
    double y = 0.0, xy = 0.0, x = firstX;
    for (std::int32_t k = 0; k < n; ++k, x += 1.0) {
        range = Include(range, window[k]);
        const double sample = WidenFloatAt(window + k);
        y += sample;
        xy += sample * x;
    }
    sy[0] = y;
    sxy[0] = xy;
    double entering = firstX + static_cast<double>(n), leaving = firstX;
    for (int u = 1; u < count; ++u, entering += 1.0, leaving += 1.0) {
        range = Include(range, window[n - 1 + u]);
        const double in = WidenFloatAt(window + (n - 1 + u)), out = WidenFloatAt(window + (u - 1));
        y += in - out;
        xy += in * entering - out * leaving;
        sy[u] = y;
        sxy[u] = xy;
    }
    if (!SumsAreExact(range, static_cast<double>(n) + 2.0, static_cast<double>(end - 1))) return false;
    const D countLanes = V::Set(static_cast<double>(n));
    int u = 0;
    for (; u + W <= count; u += W) {
        D sx, sxx;
        ClosedFormAbscissaSums<V>(plan, countLanes, first + u - n + 1, sx, sxx);
        V::StoreFloats(into + u, EndValueFromSums<V>(countLanes, sx, V::LoadDoubles(sy + u),
                                                     V::LoadDoubles(sxy + u), sxx, first + u));
    }
    for (; u < count; ++u) {
        double sx, sxx;
        ClosedFormAbscissaSums<ScalarLanes>(plan, static_cast<double>(n), first + u - n + 1, sx, sxx);
        ScalarLanes::StoreFloats(into + u,
                                 EndValueFromSums<ScalarLanes>(static_cast<double>(n), sx, sy[u], sxy[u], sxx, first + u));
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
void SeriesEndValuesLanes(const float* series, std::int32_t first, std::int32_t end, std::int32_t n, float* into) {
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

// Close averages summed afresh, for the tiles whose closes do not allow the
// slide further down. The closes lie 32 bytes apart in the bars, so a tile
// of bars and one chunk of window steps are first widened into a bounded
// stack buffer; each bar's sum lives in `sums` between chunks. The chunks
// run in step order, so every sum still adds its closes newest first, one by
// one.
constexpr int kTileBars = 256;
constexpr int kChunkSteps = 256;
// Independent sums in flight: enough to keep both adders busy, within the
// register file (8 vector registers in the 32-bit build, 16 in the 64-bit one).
constexpr int kCloseGroups = sizeof(void*) == 8 ? 8 : 4;

// Adds steps [k0, k0 + steps) to the sums of the tile bars u ... u + G*W - 1.
// Bar u + t0 at step k reads close(t0 + u - k) = buffer[u + (k0 + steps - 1 - k)].
template <class V, int G>
inline void AddCloseSteps(const double* buffer, double* sums, int u, int steps) {
    using D = typename V::D;
    constexpr int W = V::kWidth;
    D acc[G];
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) acc[g] = V::LoadDoubles(sums + u + g * W);
    for (int s = steps - 1; s >= 0; --s) {
#pragma GCC unroll 8
        for (int g = 0; g < G; ++g) acc[g] = V::Add(acc[g], V::LoadDoubles(buffer + u + g * W + s));
    }
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) V::StoreDoubles(sums + u + g * W, acc[g]);
}

// The window sums of tile bars t0 ... t0 + tile - 1 into sums[], each summed
// afresh in lanes, newest close first.
template <class V>
void AddCloseSums(const BarRecord* bars, std::int64_t t0, int tile, std::int32_t period, double* buffer,
                  double* sums) {
    constexpr int W = V::kWidth;
    for (int u = 0; u < tile; ++u) sums[u] = 0.0;
    for (std::int64_t k0 = 0; k0 < period; k0 += kChunkSteps) {
        const int steps = static_cast<int>(period - k0 < kChunkSteps ? period - k0 : kChunkSteps);
        const std::int64_t low = t0 - (k0 + steps - 1);  // >= first - period + 1 >= 0
        const int widened = tile + steps - 1;
        for (int j = 0; j < widened; ++j) buffer[j] = static_cast<double>(bars[low + j].close);
        int u = 0;
        for (; u + kCloseGroups * W <= tile; u += kCloseGroups * W)
            AddCloseSteps<V, kCloseGroups>(buffer, sums, u, steps);
        for (; u + W <= tile; u += W) AddCloseSteps<V, 1>(buffer, sums, u, steps);
        for (; u < tile; ++u) AddCloseSteps<ScalarLanes, 1>(buffer, sums, u, steps);
    }
}

// Bars between the close being read by the slide below and the one it asks
// for ahead of it.
constexpr int kPrefetchBars = 128;

// The averages of a tile from sums slid along it, when the closes of the
// windows allow it (exact_sums.h): each sum is the previous one plus the
// close that enters less the close that leaves, exact like the fresh sum.
// The first bar's sum is formed in ascending order, exact as well. Each
// close is read, checked and slid in within one loop, so that the reads from
// memory overlap the arithmetic; the closes that leave were read a window
// earlier and come from the cache. The results are written as they come:
// false when the check fails, and then out[0 ... tile - 1] must be written
// again.
inline bool SlideExactCloseAverages(const BarRecord* bars, std::int64_t t0, int tile, std::int64_t end,
                                    std::int32_t period, float* out) {
    const BarRecord* const window = bars + (t0 - period + 1);  // t0 - period + 1 >= 0
    const double divisor = period;
    // The hardware's own prefetching leaves the loop waiting on memory once
    // the bars outgrow the caches; asking for the bars kPrefetchBars ahead
    // measured about a third faster there. Only bars before `end` are asked for.
    const bool prefetch = t0 + tile + kPrefetchBars <= end;
    MagnitudeRange range = kNoMagnitudes;
    double sum = 0.0;
    for (std::int32_t j = 0; j < period; ++j) {
        const float close = window[j].close;
        range = Include(range, close);
        sum += static_cast<double>(close);
    }
    out[0] = static_cast<float>(sum / divisor);
    for (int u = 1; u < tile; ++u) {
        if (prefetch) __builtin_prefetch(&bars[t0 + u + kPrefetchBars]);
        const float close = window[u + period - 1].close;
        range = Include(range, close);
        sum += static_cast<double>(close) - static_cast<double>(window[u - 1].close);
        out[u] = static_cast<float>(sum / divisor);
    }
    return SumsAreExact(range, static_cast<double>(period) + 2.0, 1.0);
}

// Parts of the bars slid side by side. One core reads memory faster from
// several places at once than from one: the reads of a single run of bars
// wait on each other's misses, and four runs far apart measured about 40 %
// faster once the bars outgrow the caches.
constexpr int kCloseParts = 4;

// The closes of bar j of four windows, one to a lane.
inline __m128 ClosesAt(const BarRecord* const (&window)[kCloseParts], std::int64_t j) {
    return _mm_setr_ps(window[0][j].close, window[1][j].close, window[2][j].close, window[3][j].close);
}

// Lanes 0 and 1, and lanes 2 and 3, of four floats as doubles.
inline __m128d LowPairAsDoubles(__m128 v) { return _mm_cvtps_pd(v); }
inline __m128d HighPairAsDoubles(__m128 v) { return _mm_cvtps_pd(_mm_movehl_ps(v, v)); }

// Include() in each lane: the largest magnitude and the smallest nonzero one.
inline void IncludeInLanes(__m128i& largest, __m128i& smallestNonzero, __m128 values) {
    const __m128i magnitudeMask = _mm_set1_epi32(0x7fffffff);  // also INT32_MAX, which a zero counts as
    const __m128i bits = _mm_and_si128(_mm_castps_si128(values), magnitudeMask);
    const __m128i isZero = _mm_cmpeq_epi32(bits, _mm_setzero_si128());
    const __m128i nonzero = _mm_or_si128(bits, _mm_and_si128(isZero, magnitudeMask));
    const __m128i above = _mm_cmpgt_epi32(bits, largest);  // both within 0 ... INT32_MAX
    largest = _mm_or_si128(_mm_and_si128(above, bits), _mm_andnot_si128(above, largest));
    const __m128i below = _mm_cmplt_epi32(nonzero, smallestNonzero);
    smallestNonzero = _mm_or_si128(_mm_and_si128(below, nonzero), _mm_andnot_si128(below, smallestNonzero));
}

// SlideExactCloseAverages for the four tiles of kTileBars bars from t0[0]
// ... t0[3] at once, one tile to a lane: the tiles are independent, and each
// lane performs its tile's double operations in the order above, so every
// bar gets the same bits. exact[p] is false where the check of tile p fails.
inline void SlideExactCloseAverageParts(const BarRecord* bars, const std::int64_t (&t0)[kCloseParts],
                                        std::int64_t end, std::int32_t period, float* result,
                                        bool (&exact)[kCloseParts]) {
    static_assert(kCloseParts == 4, "one part to each float lane of a 128-bit register");
    const BarRecord* window[kCloseParts];
    float* out[kCloseParts];
    bool prefetch = true;
    for (int p = 0; p < kCloseParts; ++p) {
        window[p] = bars + (t0[p] - period + 1);
        out[p] = result + t0[p];
        prefetch &= t0[p] + kTileBars + kPrefetchBars <= end;
    }
    const __m128d divisor = _mm_set1_pd(static_cast<double>(period));
    __m128i largest = _mm_setzero_si128(), smallestNonzero = _mm_set1_epi32(INT32_MAX);
    __m128d sumLow = _mm_setzero_pd(), sumHigh = _mm_setzero_pd();  // lanes 0 and 1, lanes 2 and 3
    for (std::int32_t j = 0; j < period; ++j) {
        const __m128 closes = ClosesAt(window, j);
        IncludeInLanes(largest, smallestNonzero, closes);
        sumLow = _mm_add_pd(sumLow, LowPairAsDoubles(closes));
        sumHigh = _mm_add_pd(sumHigh, HighPairAsDoubles(closes));
    }
    for (int u = 0;;) {
        const __m128 averages = _mm_movelh_ps(_mm_cvtpd_ps(_mm_div_pd(sumLow, divisor)),
                                              _mm_cvtpd_ps(_mm_div_pd(sumHigh, divisor)));
        out[0][u] = _mm_cvtss_f32(averages);
        out[1][u] = _mm_cvtss_f32(_mm_shuffle_ps(averages, averages, 1));
        out[2][u] = _mm_cvtss_f32(_mm_shuffle_ps(averages, averages, 2));
        out[3][u] = _mm_cvtss_f32(_mm_shuffle_ps(averages, averages, 3));
        if (++u == kTileBars) break;
        if (prefetch)
            for (int p = 0; p < kCloseParts; ++p) __builtin_prefetch(&bars[t0[p] + u + kPrefetchBars]);
        const __m128 entering = ClosesAt(window, u + period - 1), leaving = ClosesAt(window, u - 1);
        IncludeInLanes(largest, smallestNonzero, entering);
        sumLow = _mm_add_pd(sumLow, _mm_sub_pd(LowPairAsDoubles(entering), LowPairAsDoubles(leaving)));
        sumHigh = _mm_add_pd(sumHigh, _mm_sub_pd(HighPairAsDoubles(entering), HighPairAsDoubles(leaving)));
    }
    alignas(16) std::int32_t largestOf[kCloseParts], smallestOf[kCloseParts];
    _mm_store_si128(reinterpret_cast<__m128i*>(largestOf), largest);
    _mm_store_si128(reinterpret_cast<__m128i*>(smallestOf), smallestNonzero);
    for (int p = 0; p < kCloseParts; ++p)
        exact[p] = SumsAreExact(MagnitudeRange{largestOf[p], smallestOf[p]}, static_cast<double>(period) + 2.0, 1.0);
}

// out[0 ... tile - 1], the averages of bars t0 ... t0 + tile - 1, summed
// afresh, for a tile whose closes do not allow the slide.
template <class V>
void FreshCloseAverages(const BarRecord* bars, std::int64_t t0, int tile, std::int32_t period, double* buffer,
                        double* sums, float* out) {
    constexpr int W = V::kWidth;
    const double divisor = period;
    AddCloseSums<V>(bars, t0, tile, period, buffer, sums);
    const int whole = tile - tile % W;
    for (int u = 0; u < whole; u += W) V::StoreFloats(out + u, V::Div(V::LoadDoubles(sums + u), V::Set(divisor)));
    for (int u = whole; u < tile; ++u) out[u] = static_cast<float>(sums[u] / divisor);
}

// result[i] for first <= i < end: the close average of bars i - period + 1 ... i,
// period >= 1, first >= period - 1. Tiles whose closes do not allow the
// slide are summed afresh.
template <class V>
void CloseAveragesLanes(const BarRecord* bars, std::int32_t first, std::int32_t end,
                        std::int32_t period, float* result) {
    alignas(32) double sums[kTileBars];
    alignas(32) double buffer[kTileBars + kChunkSteps];
    std::int64_t t0 = first;
    // The first kCloseParts * partBars bars in parts of whole tiles, the
    // rest tile by tile after them. The lanes share the reading, checking
    // and dividing, so the parts are faster in the caches too, and any call
    // long enough for one tile a part is split.
    const std::int64_t partTiles = (std::int64_t{end} - first) / (kCloseParts * kTileBars);
    if (partTiles > 0) {
        const std::int64_t partBars = partTiles * kTileBars;
        for (std::int64_t k = 0; k < partBars; k += kTileBars) {
            std::int64_t starts[kCloseParts];
            for (int p = 0; p < kCloseParts; ++p) starts[p] = first + p * partBars + k;
            bool exact[kCloseParts];
            SlideExactCloseAverageParts(bars, starts, end, period, result, exact);
            for (int p = 0; p < kCloseParts; ++p)
                if (!exact[p])
                    FreshCloseAverages<V>(bars, starts[p], kTileBars, period, buffer, sums, result + starts[p]);
        }
        t0 = first + kCloseParts * partBars;
    }
    for (; t0 < end; t0 += kTileBars) {
        const int tile = end - t0 < kTileBars ? static_cast<int>(end - t0) : kTileBars;
        if (!SlideExactCloseAverages(bars, t0, tile, end, period, result + t0))
            FreshCloseAverages<V>(bars, t0, tile, period, buffer, sums, result + t0);
    }
}

}  // namespace
}  // namespace rarere

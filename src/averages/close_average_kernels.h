// The close-average kernels, written once over a lane type (see
// simd/lanes.h): at step k lane j adds the close of bar i + j - k, the
// element its own scalar loop would add at step k, and so performs the
// scalar code's double operations in the scalar code's order; vector IEEE
// operations act on each lane exactly like the scalar ones, so every bar
// gets the same bits.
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

// Close averages summed afresh, for the tiles whose closes do not allow the
// slide further down. The closes lie 32 bytes apart in the bars, so a tile
// of bars and one chunk of window steps are first widened into a bounded
// stack buffer; each bar's sum lives in `sums` between chunks. The chunks
// run in step order, so every sum still adds its closes newest first, one by
// one.
constexpr int kCloseTileBars = 256;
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

// SlideExactCloseAverages for the four tiles of kCloseTileBars bars from
// t0[0] ... t0[3] at once, one tile to a lane: the tiles are independent, and each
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
        prefetch &= t0[p] + kCloseTileBars + kPrefetchBars <= end;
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
        if (++u == kCloseTileBars) break;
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
    alignas(32) double sums[kCloseTileBars];
    alignas(32) double buffer[kCloseTileBars + kChunkSteps];
    std::int64_t t0 = first;
    // The first kCloseParts * partBars bars in parts of whole tiles, the
    // rest tile by tile after them. The lanes share the reading, checking
    // and dividing, so the parts are faster in the caches too, and any call
    // long enough for one tile a part is split.
    const std::int64_t partTiles = (std::int64_t{end} - first) / (kCloseParts * kCloseTileBars);
    if (partTiles > 0) {
        const std::int64_t partBars = partTiles * kCloseTileBars;
        for (std::int64_t k = 0; k < partBars; k += kCloseTileBars) {
            std::int64_t starts[kCloseParts];
            for (int p = 0; p < kCloseParts; ++p) starts[p] = first + p * partBars + k;
            bool exact[kCloseParts];
            SlideExactCloseAverageParts(bars, starts, end, period, result, exact);
            for (int p = 0; p < kCloseParts; ++p)
                if (!exact[p])
                    FreshCloseAverages<V>(bars, starts[p], kCloseTileBars, period, buffer, sums, result + starts[p]);
        }
        t0 = first + kCloseParts * partBars;
    }
    for (; t0 < end; t0 += kCloseTileBars) {
        const int tile = end - t0 < kCloseTileBars ? static_cast<int>(end - t0) : kCloseTileBars;
        if (!SlideExactCloseAverages(bars, t0, tile, end, period, result + t0))
            FreshCloseAverages<V>(bars, t0, tile, period, buffer, sums, result + t0);
    }
}

}  // namespace
}  // namespace rarere

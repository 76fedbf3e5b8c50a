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

// The closes of bars i ... i + 3, one to a lane.
inline __m128 ClosesOf(const BarRecord* bars) {
    return _mm_setr_ps(bars[0].close, bars[1].close, bars[2].close, bars[3].close);
}

// Bars a block of the slide takes at once: whole quads of closes, and whole
// registers of lanes.
template <class V>
constexpr int kBlockBars = V::kWidth > 4 ? V::kWidth : 4;

// Lanes u ... u + W - 1 of the closes in the quads, as doubles (u a multiple
// of W, W >= 2).
template <class V, int U, int Q>
inline typename V::D WidenAt(const __m128 (&quads)[Q]) {
    const __m128 quad = quads[U / 4];
    return V::WidenLanes(U % 4 == 2 ? _mm_movehl_ps(quad, quad) : quad, quads[Q - 1]);
}

// One block of 4 * Q bars, W at a time: the sums of the bars after `last`
// from the differences d = entering - leaving, divided into out[0 ... 4Q - 1].
template <class V, int U, int Q>
inline void SlideBlockLanes(const __m128 (&entering)[Q], const __m128 (&leaving)[Q], typename V::D& last,
                            typename V::D divisor, float* out) {
    if constexpr (U < 4 * Q) {
        const typename V::D change =
            V::InclusiveSums(V::Sub(WidenAt<V, U>(entering), WidenAt<V, U>(leaving)));
        // The next lanes' last sum by its own addition, off this one's path.
        const typename V::D sums = V::Add(last, change);
        last = V::Add(last, V::BroadcastLast(change));
        V::StoreFloats(out + U, V::Div(sums, divisor));
        SlideBlockLanes<V, U + V::kWidth, Q>(entering, leaving, last, divisor, out);
    }
}

// Parts of the bars slid side by side. One core reads memory faster from
// several places at once than from one: the reads of a single run of bars
// wait on each other's misses, and four runs far apart measured about 40 %
// faster once the bars outgrow the caches.
constexpr int kCloseParts = 4;
// Bars from which a call runs in parts: 2 MB of bar records, more than the
// closer caches of most processors hold. Within the caches the parts only
// add work.
constexpr std::int32_t kClosePartsFromBars = 1 << 16;

// Bars between the close being read and the one asked for ahead of it.
constexpr int kPrefetchBars = 128;

// One tile's slide in lanes: its sums, the magnitudes of its closes so far,
// and where it reads and writes.
template <class V>
struct TileSlide {
    const BarRecord* entering;  // bar t0
    const BarRecord* leaving;   // bar t0 - period
    float* out;
    typename V::D last;  // the sum of the last bar done, in every lane
    __m128i largest, smallestNonzero;
};

// The averages of P tiles of bars t0[p] ... t0[p] + tile - 1 from sums slid
// along them, when the closes of their windows allow it (exact_sums.h);
// exact[p] is false when tile p's check fails, and then its averages must be
// written again. The tiles are independent: they run side by side only so
// that their reads from memory overlap.
//
// The first bar's sum is formed in ascending order. Each later bar's sum is
// the sum before it plus d, the close that enters less the close that
// leaves; lanes carry neighbouring bars, so lane j of W takes the last sum
// before them plus d[u] + ... + d[u + j] (InclusiveSums). Every close is a
// multiple of g, so every difference, every sum of consecutive differences
// (the difference of two window sums, and of at most W differences) and
// every window sum is one too, within (period + 2 * kMostLanes)
// closes' magnitude: the check makes each of these operations exact, so
// every slid sum is the exact window sum, the double the fresh newest-first
// sum ends on as well. The division and the rounding are then the literal
// ones. The range covers every close of every window of the tile: those of
// the first window and every entering close, each taken as it is read.
template <class V, int P>
inline void SlideCloseAverages(const BarRecord* bars, const std::int64_t* t0, int tile, std::int64_t end,
                               std::int32_t period, bool askAhead, float* result, bool* exact) {
    constexpr int W = V::kWidth;
    static_assert(W <= kMostLanes, "the check below covers at most kMostLanes differences");
    const double divisor = period;
    // The hardware's own prefetching leaves the loop waiting on memory once
    // the bars outgrow the caches; asking for the bars kPrefetchBars ahead
    // measured about a third faster there. Only bars before `end` are asked for.
    bool prefetch = askAhead;
    MagnitudeRange range[P];
    double sum[P];
    const BarRecord* window[P];
    for (int p = 0; p < P; ++p) {
        prefetch &= t0[p] + tile + kPrefetchBars <= end;
        window[p] = bars + (t0[p] - period + 1);  // t0 - period + 1 >= 0
        range[p] = kNoMagnitudes;
        sum[p] = 0.0;
    }
    // The first sums side by side, so that their additions overlap.
    for (std::int32_t j = 0; j < period; ++j) {
        for (int p = 0; p < P; ++p) {
            const float close = window[p][j].close;
            range[p] = Include(range[p], close);
            sum[p] += static_cast<double>(close);
        }
    }
    for (int p = 0; p < P; ++p) result[t0[p]] = static_cast<float>(sum[p] / divisor);
    int u = 1;
    if constexpr (W > 1) {
        if (u + kBlockBars<V> <= tile) {
            const typename V::D divisorLanes = V::Set(divisor);
            TileSlide<V> slide[P];
            for (int p = 0; p < P; ++p)
                slide[p] = TileSlide<V>{bars + t0[p],
                                        bars + (t0[p] - period),
                                        result + t0[p],
                                        V::Set(sum[p]),
                                        _mm_set1_epi32(range[p].largest),
                                        _mm_set1_epi32(range[p].smallestNonzero)};
            constexpr int B = kBlockBars<V>, Q = B / 4;
            for (; u + B <= tile; u += B) {
#pragma GCC unroll 4
                for (int p = 0; p < P; ++p) {
                    TileSlide<V>& s = slide[p];
                    if (prefetch)
                        for (int b = 0; b < B; b += 2) __builtin_prefetch(&s.entering[u + kPrefetchBars + b]);
                    __m128 entering[Q], leaving[Q];
                    for (int q = 0; q < Q; ++q) {
                        entering[q] = ClosesOf(s.entering + u + 4 * q);
                        IncludeInLanesFor<V>(s.largest, s.smallestNonzero, entering[q]);
                        leaving[q] = ClosesOf(s.leaving + u + 4 * q);
                    }
                    SlideBlockLanes<V, 0, Q>(entering, leaving, s.last, divisorLanes, s.out + u);
                }
            }
            for (int p = 0; p < P; ++p) {
                alignas(64) double lanes[W];
                V::StoreDoubles(lanes, slide[p].last);
                sum[p] = lanes[0];
                range[p] = IncludeLanes(range[p], slide[p].largest, slide[p].smallestNonzero);
            }
        }
    }
    for (int p = 0; p < P; ++p) {
        for (int v = u; v < tile; ++v) {
            const std::int64_t bar = t0[p] + v;
            if (prefetch) __builtin_prefetch(&bars[bar + kPrefetchBars]);
            const float close = bars[bar].close;
            range[p] = Include(range[p], close);
            sum[p] += static_cast<double>(close) - static_cast<double>(bars[bar - period].close);
            result[bar] = static_cast<float>(sum[p] / divisor);
        }
        exact[p] = SumsAreExact(range[p], static_cast<double>(period) + 2.0 * kMostLanes, 1.0);
    }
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
    for (int u = 0; u < whole; u += W)
        V::StoreFloats(out + u, V::Div(V::LoadDoubles(sums + u), V::Set(divisor)));
    for (int u = whole; u < tile; ++u) out[u] = static_cast<float>(sums[u] / divisor);
}

// result[i] for first <= i < end: the close average of bars i - period + 1 ... i,
// period >= 1, first >= period - 1. Tiles whose closes do not allow the
// slide are summed afresh.
template <class V>
void CloseAveragesLanes(const BarRecord* bars, std::int32_t first, std::int32_t end, std::int32_t period,
                        float* result) {
    alignas(64) double sums[kCloseTileBars];
    alignas(64) double buffer[kCloseTileBars + kChunkSteps];
    std::int64_t t0 = first;
    // Long calls: the first kCloseParts * partBars bars in parts of whole
    // tiles, the rest tile by tile after them.
    // Calls within the caches neither run in parts nor ask ahead.
    const bool longCall = std::int64_t{end} - first >= kClosePartsFromBars;
    const std::int64_t partTiles =
        longCall ? (std::int64_t{end} - first) / (kCloseParts * kCloseTileBars) : 0;
    if (partTiles > 0) {
        const std::int64_t partBars = partTiles * kCloseTileBars;
        for (std::int64_t k = 0; k < partBars; k += kCloseTileBars) {
            std::int64_t starts[kCloseParts];
            for (int p = 0; p < kCloseParts; ++p) starts[p] = first + p * partBars + k;
            bool exact[kCloseParts];
            SlideCloseAverages<V, kCloseParts>(bars, starts, kCloseTileBars, end, period, true, result,
                                               exact);
            for (int p = 0; p < kCloseParts; ++p)
                if (!exact[p])
                    FreshCloseAverages<V>(bars, starts[p], kCloseTileBars, period, buffer, sums,
                                          result + starts[p]);
        }
        t0 = first + kCloseParts * partBars;
    }
    for (; t0 < end; t0 += kCloseTileBars) {
        const int tile = end - t0 < kCloseTileBars ? static_cast<int>(end - t0) : kCloseTileBars;
        bool exact[1];
        SlideCloseAverages<V, 1>(bars, &t0, tile, end, period, longCall, result, exact);
        if (!exact[0]) FreshCloseAverages<V>(bars, t0, tile, period, buffer, sums, result + t0);
    }
}

}  // namespace
}  // namespace rarere

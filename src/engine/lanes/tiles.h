// The lanes' tiles: the input rows of a tile of bars, their check, the
// output rows copied out to the series, and the prefetch of the next tile.
//
// Written over the vector lanes V of the kernel (simd/vector_lanes.h), one
// stretch of bars to each lane, and compiled under the target pragma of each
// lanes_*.cpp, so everything here has internal linkage and is inlined into
// that file's one entry point.
#pragma once

#include <cstdint>
#include <emmintrin.h>
#include <immintrin.h>

#include "engine/lanes/lane_job.h"
#include "engine/tile_rows.h"
#include "engine/pass_state.h"
#include "host/call_record.h"
#include "engine/store.h"
#include "math/exact_sums.h"
#include "simd/vector_lanes.h"

namespace rarere {
namespace {
namespace lanes {

constexpr int kBand = kBandWindowLimit;
constexpr int kChannel = kChannelWindowLimit;
// Input rows kept before a tile's first bar: the band window's oldest bar
// and the bar that leaves it, one more for the two-bar extremes.
constexpr int kHistory = kBand + 1;
constexpr int kRows = kHistory + kLaneTileBars;

// Tile rows: the lanes' bars side by side, row u of lane j holding bar
// start[j] + t0 - kHistory + u - 1 for inputs (row 0 the bar before the
// oldest one kept), and bar start[j] + t0 + t for output row t; the output
// rows are the TileRow rows of engine/tile_rows.h.
template <class V>
struct Tiles {
    using F = typename V::F;
    using D = typename V::D;
    F high[kRows + 1], low[kRows + 1], close[kRows + 1], high2[kRows + 1], low2[kRows + 1];
    // The same widened once, for the double steps and the window sums.
    D highD[kRows + 1], lowD[kRows + 1], closeD[kRows + 1], high2D[kRows + 1], low2D[kRows + 1];
    F out[kTileRows][kLaneTileBars];
};

template <class V>
RARERE_LANES_INLINE void DeriveInputs(Tiles<V>& tiles);

template <class V>
RARERE_LANES_INLINE void FillInputs(Tiles<V>& tiles, const BarRecord* bars, const std::int32_t* start,
                                    std::int32_t t0) {
    using F = typename V::F;
    for (int u = 0; u <= kRows; ++u) {
        F high, low, close;
        for (int j = 0; j < V::kCount; ++j) {
            const BarRecord& bar = bars[start[j] + t0 - kHistory + u - 1];
            high[j] = bar.high;
            low[j] = bar.low;
            close[j] = bar.close;
        }
        tiles.high[u] = high;
        tiles.low[u] = low;
        tiles.close[u] = close;
    }
    DeriveInputs(tiles);
}

// The rows that follow from the gathered highs, lows and closes.
template <class V>
RARERE_LANES_INLINE void DeriveInputs(Tiles<V>& tiles) {
    using F = typename V::F;
    // Step 6: the lower of this low and the previous one, the higher of the
    // highs. Row 0 has no previous bar in the tile and is never read.
    tiles.low2[0] = tiles.low[0];
    tiles.high2[0] = tiles.high[0];
    for (int u = 1; u <= kRows; ++u) {
        const F low = tiles.low[u], previousLow = tiles.low[u - 1];
        tiles.low2[u] = Pick(previousLow < low, previousLow, low);
        const F high = tiles.high[u], previousHigh = tiles.high[u - 1];
        tiles.high2[u] = Pick(previousHigh > high, previousHigh, high);
    }
    for (int u = 0; u <= kRows; ++u) {
        tiles.highD[u] = Wide(tiles.high[u]);
        tiles.lowD[u] = Wide(tiles.low[u]);
        tiles.closeD[u] = Wide(tiles.close[u]);
        tiles.high2D[u] = Wide(tiles.high2[u]);
        tiles.low2D[u] = Wide(tiles.low2[u]);
    }
}

// What a tile's prices allow. The lanes follow the bars only while every
// price they read is finite: where two NaNs meet, the payload that survives
// depends on the order of the operands, which the compiler may choose
// differently for the vector code and for the scalar code. The sliding sums
// are exact when the highs and lows of every window that a bar of the tile
// touches allow it; each lane's sums hold only its own prices, so each lane
// is checked on its own, and stretches at different price levels do not
// hold each other back.
struct TileCheck {
    bool finite, exact;
};

// Include() in every lane at once: the largest magnitude and the smallest
// nonzero one, kept as bits (exact_sums.h).
template <class I, class F>
RARERE_LANES_INLINE void IncludeInVectorLanes(I& largest, I& smallestNonzero, F values) {
    const I bits = reinterpret_cast<I>(values) & 0x7fffffff;
    const I nonzero = Pick(bits == 0, I{} + 0x7fffffff, bits);  // a zero counts as INT32_MAX
    largest = Pick(bits > largest, bits, largest);
    smallestNonzero = Pick(nonzero < smallestNonzero, nonzero, smallestNonzero);
}

template <class V>
RARERE_LANES_INLINE TileCheck CheckTile(const Tiles<V>& tiles, std::int32_t lastBar) {
    using I = typename V::I;
    using F = typename V::F;
    I largest = V::SplatI(kNoMagnitudes.largest);
    I smallestNonzero = V::SplatI(kNoMagnitudes.smallestNonzero);
    I closesFinite = V::SplatI(-1);
    for (int u = 0; u <= kRows; ++u) {
        IncludeInVectorLanes(largest, smallestNonzero, tiles.high[u]);
        IncludeInVectorLanes(largest, smallestNonzero, tiles.low[u]);
        // v * 0 is 0 for every finite v and NaN for the others.
        closesFinite &= tiles.close[u] * F{} == F{};
    }
    TileCheck check{true, true};
    for (int j = 0; j < V::kCount; ++j) {
        const MagnitudeRange range{largest[j], smallestNonzero[j]};
        check.finite &= OnlyFinite(range) && closesFinite[j] != 0;
        check.exact &= SumsAreExact(range, static_cast<double>(kBand) + 2.0, static_cast<double>(lastBar));
    }
    return check;
}

// Rows t ... t + count - 1 of a tile column, one float a lane, into the
// lanes' own series. Four lanes: four rows by four lanes at a time turned
// into four runs of bars. Eight lanes: eight rows by eight lanes at a time,
// one 256-bit register a row, turned into eight runs.
template <class F, int N>
RARERE_LANES_INLINE void StoreColumns(const F* rows, float* const (&lanes)[N], int count) {
    const float* const p = reinterpret_cast<const float*>(rows);
    constexpr int kStride = N;  // floats from one row to the next
    if constexpr (N == 8) {
        for (int t = 0; t < count; t += 8) {
            const float* const q = p + t * kStride;
            __m256 r[8];
            for (int k = 0; k < 8; ++k) r[k] = _mm256_loadu_ps(q + k * kStride);
            // Within each 128-bit half: pairs of rows, then groups of four.
            __m256 s[8];
            for (int h = 0; h < 8; h += 4) {
                const __m256 lo01 = _mm256_unpacklo_ps(r[h], r[h + 1]),
                             hi01 = _mm256_unpackhi_ps(r[h], r[h + 1]);
                const __m256 lo23 = _mm256_unpacklo_ps(r[h + 2], r[h + 3]),
                             hi23 = _mm256_unpackhi_ps(r[h + 2], r[h + 3]);
                s[h] = _mm256_shuffle_ps(lo01, lo23, 0x44);
                s[h + 1] = _mm256_shuffle_ps(lo01, lo23, 0xee);
                s[h + 2] = _mm256_shuffle_ps(hi01, hi23, 0x44);
                s[h + 3] = _mm256_shuffle_ps(hi01, hi23, 0xee);
            }
            // s[k] holds lanes k and k + 4 of rows 0-3, s[k + 4] of rows 4-7.
            for (int k = 0; k < 4; ++k) {
                _mm256_storeu_ps(lanes[k] + t, _mm256_permute2f128_ps(s[k], s[k + 4], 0x20));
                _mm256_storeu_ps(lanes[k + 4] + t, _mm256_permute2f128_ps(s[k], s[k + 4], 0x31));
            }
        }
    } else {
        for (int t = 0; t < count; t += 4) {
            for (int g = 0; g < N; g += 4) {
                const float* const q = p + t * kStride + g;
                __m128 a = _mm_loadu_ps(q), b = _mm_loadu_ps(q + kStride);
                __m128 c = _mm_loadu_ps(q + 2 * kStride), d = _mm_loadu_ps(q + 3 * kStride);
                _MM_TRANSPOSE4_PS(a, b, c, d);
                _mm_storeu_ps(lanes[g] + t, a);
                _mm_storeu_ps(lanes[g + 1] + t, b);
                _mm_storeu_ps(lanes[g + 2] + t, c);
                _mm_storeu_ps(lanes[g + 3] + t, d);
            }
        }
    }
}

template <class V>
RARERE_LANES_INLINE void CopyOut(float* const* series, const Tiles<V>& tiles, const std::int32_t* start,
                                 std::int32_t t0) {
    const auto store = [series, start, t0](const typename V::F* rows, SeriesId id) {
        float* lanes[V::kCount];
        for (int j = 0; j < V::kCount; ++j) lanes[j] = series[id] + start[j] + t0;
        StoreColumns(rows, lanes, kLaneTileBars);
    };
    for (int r = 0; r < kTileRows; ++r) store(tiles.out[r], kTileSeriesIds[r]);
    store(tiles.low + kHistory + 1, kTileSeriesIds[kTileRows]);
    store(tiles.high + kHistory + 1, kTileSeriesIds[kTileRows + 1]);
    store(tiles.low2 + kHistory + 1, kTileSeriesIds[kTileRows + 2]);
    store(tiles.high2 + kHistory + 1, kTileSeriesIds[kTileRows + 3]);
    store(tiles.close + kHistory + 1, kTileSeriesIds[kTileRows + 4]);
}

static_assert(kLaneTileBars % 16 == 0 && kLaneTileBars >= 2 * kTileSeries,
              "the asks of one tile fit into its steps");

// Which of the next tile's columns the lanes ask for ahead (AskForNextTile).
enum class Asks {
    None,     // the series fit the nearer caches: the lines are there anyway
    Bunched,  // one series at each of the first steps
    Spread,   // one series at every other step, with the bars' lines
};

// Asks, during step t of a tile, for part of what the next tile (from lane
// bar `next`) reads and writes: in every lane, the line of its bar t at
// every other step, and the lines of the copied series one after the other.
// Four input streams and seventy-two output streams are more than the
// hardware follows on its own, and a column that is not in the cache when
// CopyOut writes it holds the lanes up. Only lines of the next tile are
// asked for, so every address lies within the host's bars and the store's
// series.
template <Asks A, int N>
RARERE_LANES_INLINE void AskForNextTile(float* const* series, const BarRecord* bars,
                                        const std::int32_t* start, std::int32_t next, int t) {
    if ((t & 1) == 0)
        for (int j = 0; j < N; ++j) __builtin_prefetch(bars + start[j] + next + t);
    int c = kTileSeries;  // the series asked for at this step, if any
    if constexpr (A == Asks::Bunched) c = t;
    if constexpr (A == Asks::Spread) c = (t & 1) == 0 ? t / 2 : kTileSeries;
    if (A != Asks::None && c < kTileSeries)
        for (int j = 0; j < N; ++j) {
            const float* const column = series[kTileSeriesIds[c]] + start[j] + next;
            for (int line = 0; line < kLaneTileBars; line += 16) __builtin_prefetch(column + line, 1);
        }
}

// Bytes of series a pass writes from which the lanes ask for the next
// tile's columns: measured between 100,000 bars (7.2 MB, 3-5 % faster
// without) and 150,000 (10.8 MB, 1 % faster with); from the second bound
// on, where the series outgrow the last-level cache, the asks spread over
// the tile (docs/performance.md).
constexpr std::int64_t kAskForColumnsFromBytes = std::int64_t{8} << 20;
// Spread only in the 64-bit build: in the 32-bit one, with half the vector
// registers, the spread asks made the DLL's pass slower (0.95 of its speed
// at 1,000,000 bars under Wine).
#if defined(__x86_64__)
constexpr std::int64_t kSpreadAsksFromBytes = std::int64_t{32} << 20;
#else
constexpr std::int64_t kSpreadAsksFromBytes = INT64_MAX;
#endif

RARERE_LANES_INLINE Asks AsksFor(std::int32_t lastBar) {
    const std::int64_t bytes = std::int64_t{kTileSeries} * static_cast<std::int64_t>(sizeof(float)) * lastBar;
    if (bytes >= kSpreadAsksFromBytes) return Asks::Spread;
    return bytes >= kAskForColumnsFromBytes ? Asks::Bunched : Asks::None;
}

}  // namespace lanes
}  // namespace
}  // namespace rarere

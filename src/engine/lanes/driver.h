// The lane kernel of engine_lanes.h, written over GCC vector types and
// compiled for AVX2. Include it after every other header: the AVX2 file
// compiles it under a target pragma, so everything here has internal
// linkage and is inlined into its one entry point.
//
// Step numbers in the comments are those of the one-bar-at-a-time pass,
// which every lane follows for its own bar, from bar 64 on: the growing
// average period, the growing band window and the clipped windows of the
// first bars lie behind every lane.
#pragma once

#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <immintrin.h>

#include "engine/carry.h"
#include "engine/lanes/lane_job.h"
#include "host/series_store.h"
#include "math/exact_sums.h"
#include "math/window_fit_kernels.h"

namespace rarere {
namespace {
namespace lanes {

// One element a lane: four floats to a 128-bit register, four doubles to a
// 256-bit one.
typedef float F4 __attribute__((vector_size(4 * kEngineLanes)));
typedef double D4 __attribute__((vector_size(8 * kEngineLanes)));
typedef std::int32_t I4 __attribute__((vector_size(4 * kEngineLanes)));
typedef std::int64_t L4 __attribute__((vector_size(8 * kEngineLanes)));

#define RARERE_LANES_INLINE inline __attribute__((always_inline))

// One vcvtps2pd: GCC 12 lowers __builtin_convertvector from four floats to
// four doubles as two halves through the stack.
RARERE_LANES_INLINE D4 Wide(F4 v) { return reinterpret_cast<D4>(_mm256_cvtps_pd(reinterpret_cast<__m128>(v))); }
RARERE_LANES_INLINE F4 Narrow(D4 v) { return __builtin_convertvector(v, F4); }
RARERE_LANES_INLINE D4 WideIndex(I4 v) { return __builtin_convertvector(v, D4); }
RARERE_LANES_INLINE L4 WideMask(I4 m) { return __builtin_convertvector(m, L4); }
RARERE_LANES_INLINE I4 NarrowMask(L4 m) { return __builtin_convertvector(m, I4); }
RARERE_LANES_INLINE D4 Splat(double v) { return D4{} + v; }
RARERE_LANES_INLINE F4 SplatF(float v) { return F4{} + v; }
RARERE_LANES_INLINE I4 SplatI(std::int32_t v) { return I4{} + v; }
// a where the mask lane is all ones, b where it is zero: a blend, no branch.
RARERE_LANES_INLINE F4 Pick(I4 m, F4 a, F4 b) { return m ? a : b; }
RARERE_LANES_INLINE I4 Pick(I4 m, I4 a, I4 b) { return m ? a : b; }
RARERE_LANES_INLINE D4 Pick(L4 m, D4 a, D4 b) { return m ? a : b; }
// The regime step's a > b ? a : b and a < b ? a : b, NaN included.
RARERE_LANES_INLINE D4 Greater(D4 a, D4 b) { return Pick(a > b, a, b); }
RARERE_LANES_INLINE D4 Smaller(D4 a, D4 b) { return Pick(a < b, a, b); }

constexpr int T = kLaneTileBars;
constexpr int kBand = kBandWindowLimit;
constexpr int kChannel = kChannelWindowLimit;
// Input rows kept before a tile's first bar: the band window's oldest bar
// and the bar that leaves it, one more for the two-bar extremes.
constexpr int kHistory = kBand + 1;
constexpr int kRows = kHistory + T;

// A window's sums, with the bar they start at; sx and sxx equal for both series.
struct KeptSums {
    I4 first;  // -1 in a lane that keeps no sums
    D4 sx, sxx, syLow, syHigh, sxyLow, sxyHigh;
};

struct LaneState {
    F4 emaHigh, emaLow;
    F4 hsGap, lsGap, prevHsGap, prevLsGap, hhsGap, llsGap, prevHhsGap, prevLlsGap;
    I4 s1, s1LastOn, s1LastOff, lineWindow;  // s1 and the masks below: all ones when on
    I4 p0, regime, regimeLastLong, regimeLastFlat, channelWindow;
    F4 longPeak, flatTrough;
    F4 lastHS, lastLS, lastHHS, lastLLS, lastUS, lastDS, lastHigh, close1, close2;
    KeptSums trend, channel;
    I4 inconsistent;
};

// The end values of one window fit for both series of a pair.
struct PairFit {
    D4 low, high;  // end values before rounding to float
};

RARERE_LANES_INLINE D4 EndValue(D4 count, D4 sx, D4 sxx, D4 sy, D4 sxy, D4 last) {
    const D4 slope = (count * sxy - sy * sx) / (count * sxx - sx * sx);
    const D4 intercept = (sy - slope * sx) / count;
    return last * Wide(Narrow(slope)) + Wide(Narrow(intercept));
}

// Sx and Sxx of windows of n bars starting at `first`, in the closed form of
// PlanAbscissaSums (the caller has found it exact for every window).
RARERE_LANES_INLINE void AbscissaSumsOf(const AbscissaSums& plan, D4 count, D4 first, D4& sx, D4& sxx) {
    sx = count * first + Splat(plan.half);
    sxx = (count * (first * first) + first * Splat(plan.pairs)) + Splat(plan.cubes);
}

// Folds bar x with samples (low, high) into kept sums, as FoldIn does.
RARERE_LANES_INLINE void Fold(KeptSums& k, D4 x, D4 low, D4 high) {
    k.sx += x;
    k.syLow += low;
    k.syHigh += high;
    k.sxyLow += low * x;
    k.sxyHigh += high * x;
    k.sxx += x * x;
}

// Where `restart`, the sums start again with bar x alone, from zero sums.
RARERE_LANES_INLINE void Restart(KeptSums& k, I4 restart, D4 x, D4 low, D4 high) {
    KeptSums fresh{k.first, Splat(0.0), Splat(0.0), Splat(0.0), Splat(0.0), Splat(0.0), Splat(0.0)};
    Fold(fresh, x, low, high);
    const L4 m = WideMask(restart);
    k.sx = Pick(m, fresh.sx, k.sx);
    k.sxx = Pick(m, fresh.sxx, k.sxx);
    k.syLow = Pick(m, fresh.syLow, k.syLow);
    k.syHigh = Pick(m, fresh.syHigh, k.syHigh);
    k.sxyLow = Pick(m, fresh.sxyLow, k.sxyLow);
    k.sxyHigh = Pick(m, fresh.sxyHigh, k.sxyHigh);
}

// After a bar's flag or regime step: the next window starts at last + 1
// when last >= -1 (the first bar of the current run), and then the kept
// sums must start there. Within a run the first bar stays; when a run
// begins at bar i its window begins at bar i too, so the sums restart with
// bar i alone. A lane whose sums would have to restart anywhere else has
// taken an impossible carry; it is marked.
RARERE_LANES_INLINE void FollowRun(KeptSums& k, I4& inconsistent, I4 last, I4 index, D4 x, D4 low, D4 high) {
    const I4 next = Pick(last >= -1, last + 1, k.first);
    const I4 restart = next != k.first;
    inconsistent |= restart & (next != index);
    Restart(k, restart, x, low, high);
    k.first = next;
}

// The 30-bar and 11-bar sums of one tile step, slid or summed afresh.
struct SlidingSums {
    D4 syLow, syHigh, sxyLow, sxyHigh;
};

// Afresh, oldest bar first, like FitEndValue: rows row - n + 1 ... row.
RARERE_LANES_INLINE SlidingSums FreshSums(const D4* low, const D4* high, int row, int n, D4 x) {
    SlidingSums s{Splat(0.0), Splat(0.0), Splat(0.0), Splat(0.0)};
    for (int k = 0; k < n; ++k) {
        const D4 xk = x - Splat(static_cast<double>(n - 1 - k));
        const D4 yl = low[row - n + 1 + k], yh = high[row - n + 1 + k];
        s.syLow += yl;
        s.sxyLow += yl * xk;
        s.syHigh += yh;
        s.sxyHigh += yh * xk;
    }
    return s;
}

// Slid by one bar: the new bar's terms in, the oldest bar's terms out.
RARERE_LANES_INLINE void Slide(SlidingSums& s, const D4* low, const D4* high, int row, int n, D4 x) {
    const D4 xOut = x - Splat(static_cast<double>(n));
    const D4 inLow = low[row], outLow = low[row - n];
    const D4 inHigh = high[row], outHigh = high[row - n];
    s.syLow += inLow - outLow;
    s.sxyLow += inLow * x - outLow * xOut;
    s.syHigh += inHigh - outHigh;
    s.sxyHigh += inHigh * x - outHigh * xOut;
}

RARERE_LANES_INLINE PairFit FitFromSliding(const SlidingSums& s, const AbscissaSums& plan, int n, D4 x) {
    const D4 count = Splat(static_cast<double>(n));
    D4 sx, sxx;
    AbscissaSumsOf(plan, count, x - Splat(static_cast<double>(n - 1)), sx, sxx);
    return PairFit{EndValue(count, sx, sxx, s.syLow, s.sxyLow, x), EndValue(count, sx, sxx, s.syHigh, s.sxyHigh, x)};
}

RARERE_LANES_INLINE PairFit FitFromKept(const KeptSums& k, I4 window, D4 x) {
    const D4 count = WideIndex(window);
    return PairFit{EndValue(count, k.sx, k.sxx, k.syLow, k.sxyLow, x),
                   EndValue(count, k.sx, k.sxx, k.syHigh, k.sxyHigh, x)};
}

// The gap step: the difference a - b of two floats, formed in double and
// rounded to float, where it is not 0, the old gap where it is. The float
// subtraction gives the same bits with no conversions: a double holds more
// than twice a float's 24 bits plus two, so rounding the exact difference
// first to double and then to float lands where rounding it once to float
// does; where the difference is below the smallest normal float it is exact
// in both. It is 0 exactly where the double one is, and a NaN operand comes
// through with its payload either way.
RARERE_LANES_INLINE F4 NextGap(F4 a, F4 b, F4 gap) {
    const F4 d = a - b;
    return Pick(d != SplatF(0.0f), d, gap);
}

// a > b ? a : b and a < b ? a : b on floats. A comparison or a choice
// between two floats gives the same as between their doubles, so the
// regime step makes these in single precision wherever both sides are
// floats.
RARERE_LANES_INLINE F4 GreaterF(F4 a, F4 b) { return Pick(a > b, a, b); }
RARERE_LANES_INLINE F4 SmallerF(F4 a, F4 b) { return Pick(a < b, a, b); }

// A crossing flag: it comes on where the upper gap has just turned from
// negative to positive, and goes off where the lower gap has, also in the
// bar it came on.
RARERE_LANES_INLINE I4 Crossing(I4 flag, F4 upper, F4 previousUpper, F4 lower, F4 previousLower) {
    const F4 zero = SplatF(0.0f);
    flag |= (upper > zero) & (previousUpper < zero);
    return flag & ~((lower > zero) & (previousLower < zero));
}

// Marks the bar as the last one on or off, and returns the last bar in the
// other state: the bar before the current run began.
RARERE_LANES_INLINE I4 MarkRun(I4 on, I4& lastOn, I4& lastOff, I4 index) {
    lastOff = Pick(on, lastOff, index);
    lastOn = Pick(on, index, lastOn);
    return Pick(on, lastOff, lastOn);
}

// Tile rows: the lanes' bars side by side, row u of lane j holding bar
// start[j] + t0 - kHistory + u - 1 for inputs (row 0 the bar before the
// oldest one kept), and bar start[j] + t0 + t for output row t.
enum OutRow : int { outHS, outLS, outHsRef, outLsRef, outS1, outLLS, outHHS, outUS, outDS, outUPP, outUDD,
                    outP0, outP1, kOutRows };
// Every series CopyOut writes: the output rows, then the input copies.
constexpr int kCopiedSeries = kOutRows + 4;
constexpr SeriesId kCopiedIds[kCopiedSeries] = {HS, LS, hsRef, lsRef, S1, LLS, HHS, US, DS, UPP, UDD, P0, P1,
                                                lowCopy, highCopy, low2, high2};

struct Tiles {
    F4 high[kRows + 1], low[kRows + 1], close[kRows + 1], high2[kRows + 1], low2[kRows + 1];
    // The same widened once, for the double steps and the window sums.
    D4 highD[kRows + 1], lowD[kRows + 1], closeD[kRows + 1], high2D[kRows + 1], low2D[kRows + 1];
    F4 out[kOutRows][T];
};

RARERE_LANES_INLINE void FillInputs(Tiles& tiles, const BarRecord* bars, const std::int32_t* start, std::int32_t t0) {
    for (int u = 0; u <= kRows; ++u) {
        F4 high, low, close;
        for (int j = 0; j < kEngineLanes; ++j) {
            const BarRecord& bar = bars[start[j] + t0 - kHistory + u - 1];
            high[j] = bar.high;
            low[j] = bar.low;
            close[j] = bar.close;
        }
        tiles.high[u] = high;
        tiles.low[u] = low;
        tiles.close[u] = close;
    }
    // Step 6: the lower of this low and the previous one, the higher of the
    // highs. Row 0 has no previous bar in the tile and is never read.
    tiles.low2[0] = tiles.low[0];
    tiles.high2[0] = tiles.high[0];
    for (int u = 1; u <= kRows; ++u) {
        const F4 low = tiles.low[u], previousLow = tiles.low[u - 1];
        tiles.low2[u] = Pick(previousLow < low, previousLow, low);
        const F4 high = tiles.high[u], previousHigh = tiles.high[u - 1];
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

RARERE_LANES_INLINE TileCheck CheckTile(const Tiles& tiles, std::int32_t lastBar) {
    __m128i largest = _mm_set1_epi32(kNoMagnitudes.largest);
    __m128i smallestNonzero = _mm_set1_epi32(kNoMagnitudes.smallestNonzero);
    I4 closesFinite = SplatI(-1);
    for (int u = 0; u <= kRows; ++u) {
        IncludeInLanes(largest, smallestNonzero, reinterpret_cast<__m128>(tiles.high[u]));
        IncludeInLanes(largest, smallestNonzero, reinterpret_cast<__m128>(tiles.low[u]));
        // v * 0 is 0 for every finite v and NaN for the others.
        closesFinite &= tiles.close[u] * SplatF(0.0f) == SplatF(0.0f);
    }
    const I4 largestOf = reinterpret_cast<I4>(largest), smallestOf = reinterpret_cast<I4>(smallestNonzero);
    TileCheck check{true, true};
    for (int j = 0; j < kEngineLanes; ++j) {
        const MagnitudeRange range{largestOf[j], smallestOf[j]};
        check.finite &= OnlyFinite(range) && closesFinite[j] != 0;
        check.exact &= SumsAreExact(range, static_cast<double>(kBand) + 2.0, static_cast<double>(lastBar));
    }
    return check;
}

// Rows t ... t + count - 1 of a tile column, one float a lane, into the
// lanes' own series: four rows by four lanes at a time turned into four
// runs of bars.
RARERE_LANES_INLINE void StoreColumns(const F4* rows, float* const (&lanes)[kEngineLanes], int count) {
    const float* const p = reinterpret_cast<const float*>(rows);
    constexpr int kStride = kEngineLanes;  // floats from one row to the next
    for (int t = 0; t < count; t += 4) {
        for (int g = 0; g < kEngineLanes; g += 4) {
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

RARERE_LANES_INLINE void CopyOut(float* const* series, const Tiles& tiles, const std::int32_t* start, std::int32_t t0) {
    const auto store = [series, start, t0](const F4* rows, SeriesId id) {
        float* lanes[kEngineLanes];
        for (int j = 0; j < kEngineLanes; ++j) lanes[j] = series[id] + start[j] + t0;
        StoreColumns(rows, lanes, T);
    };
    for (int r = 0; r < kOutRows; ++r) store(tiles.out[r], kCopiedIds[r]);
    store(tiles.low + kHistory + 1, kCopiedIds[kOutRows]);
    store(tiles.high + kHistory + 1, kCopiedIds[kOutRows + 1]);
    store(tiles.low2 + kHistory + 1, kCopiedIds[kOutRows + 2]);
    store(tiles.high2 + kHistory + 1, kCopiedIds[kOutRows + 3]);
}

static_assert(T % 16 == 0 && T >= kCopiedSeries, "the asks of one tile fit into its steps");

// Asks, during step t of a tile, for part of what the next tile (from lane
// bar `next`) reads and writes: in every lane, the line of its bar t at
// every other step, and at the first steps the lines of one copied series.
// Four input streams and sixty-eight output streams are more than the
// hardware follows on its own, and a column that is not in the cache when
// CopyOut writes it holds the lanes up. Only lines of the next tile are
// asked for, so every address lies within the host's bars and the store's
// series.
RARERE_LANES_INLINE void AskForNextTile(float* const* series, const BarRecord* bars, const std::int32_t* start,
                                        std::int32_t next, int t) {
    if ((t & 1) == 0)
        for (int j = 0; j < kEngineLanes; ++j) __builtin_prefetch(bars + start[j] + next + t);
    if (t < kCopiedSeries)
        for (int j = 0; j < kEngineLanes; ++j) {
            const float* const column = series[kCopiedIds[t]] + start[j] + next;
            for (int line = 0; line < T; line += 16) __builtin_prefetch(column + line, 1);
        }
}

// Step 2 for one average from bar 59 on, where the period is 60: the
// sample enters with weight 2/61.
RARERE_LANES_INLINE F4 FoldIntoAverage(F4 average, D4 sample) {
    return Narrow((Wide(average) * Splat(59.0) + Splat(2.0) * sample) / Splat(61.0));
}

// One bar in every lane: steps 2 to 14.
RARERE_LANES_INLINE void Step(LaneState& s, Tiles& tiles, int t, I4 index, const SlidingSums& band,
                              const SlidingSums& channel, const AbscissaSums& bandPlan,
                              const AbscissaSums& channelPlan) {
    const int u = kHistory + 1 + t;
    const D4 x = WideIndex(index);
    const F4 high = tiles.high[u], close = tiles.close[u];
    const D4 highD = tiles.highD[u], lowD = tiles.lowD[u], closeD = tiles.closeD[u];
    const F4 zero = SplatF(0.0f), one = SplatF(1.0f);

    // 2. exponential averages
    s.emaHigh = FoldIntoAverage(s.emaHigh, highD);
    s.emaLow = FoldIntoAverage(s.emaLow, lowD);
    const F4 halfRange = Narrow((Wide(s.emaHigh) - Wide(s.emaLow)) * Splat(0.5));

    // The three window fits come first. None needs this bar's gaps, flags
    // or regime (their windows were set by the previous bar), and started
    // together their divisions overlap rather than each one holding up the
    // steps behind it: the processor looks only a fraction of a step ahead.
    // 3. trend lines: the kept sums hold the window up to the previous bar
    Fold(s.trend, x, lowD, highD);
    const PairFit line = FitFromKept(s.trend, s.lineWindow, x);
    const I4 fitted = s.lineWindow >= 2;
    const F4 hs = Pick(fitted, Narrow(line.high), close);
    const F4 ls = Pick(fitted, Narrow(line.low), close);
    const F4 hsReference = Pick(fitted, s.lastHS, s.close1);
    const F4 lsReference = Pick(fitted, s.lastLS, s.close1);

    // 7. channel lines, fitted here: 11 bars from the sums of the tile,
    // fewer from the kept sums; each lane picks its sums, and one fit
    // serves both kinds
    const D4 low2D = tiles.low2D[u], high2D = tiles.high2D[u];
    Fold(s.channel, x, low2D, high2D);
    const L4 full = WideMask(s.channelWindow == kChannel);
    D4 fullSx, fullSxx;
    AbscissaSumsOf(channelPlan, Splat(kChannel), x - Splat(kChannel - 1), fullSx, fullSxx);
    const D4 count = Pick(full, Splat(kChannel), WideIndex(s.channelWindow));
    const D4 sx = Pick(full, fullSx, s.channel.sx), sxx = Pick(full, fullSxx, s.channel.sxx);
    const D4 channelLow = EndValue(count, sx, sxx, Pick(full, channel.syLow, s.channel.syLow),
                                   Pick(full, channel.sxyLow, s.channel.sxyLow), x);
    const D4 channelHigh = EndValue(count, sx, sxx, Pick(full, channel.syHigh, s.channel.syHigh),
                                    Pick(full, channel.sxyHigh, s.channel.sxyHigh), x);
    // 11. bands, fitted here
    const PairFit bandFit = FitFromSliding(band, bandPlan, kBand, x);

    // 4. trend-line gaps
    s.hsGap = NextGap(close, hsReference, s.hsGap);
    s.lsGap = NextGap(lsReference, close, s.lsGap);

    // 5. S1 flag and the next trend-line window
    s.s1 = Crossing(s.s1, s.hsGap, s.prevHsGap, s.lsGap, s.prevLsGap);
    const I4 lineLast = MarkRun(s.s1, s.s1LastOn, s.s1LastOff, index);
    s.lineWindow = Pick(lineLast >= -1, index - lineLast + 1, SplatI(1));
    FollowRun(s.trend, s.inconsistent, lineLast, index, x, lowD, highD);

    // 7. channel lines from the fit above. A single bar fits no line: 0.0,
    // as FitEndValue gives.
    const I4 fitsChannel = s.channelWindow >= 2;
    const F4 lls = Pick(fitsChannel, Narrow(channelLow), zero);
    const F4 hhs = Pick(fitsChannel, Narrow(channelHigh), zero);

    // 8. and 9. previous channel values and the channel gaps
    const F4 prevHHS = s.lastHHS, prevLLS = s.lastLLS;
    s.hhsGap = NextGap(close, prevHHS, s.hhsGap);
    s.llsGap = NextGap(prevLLS, close, s.llsGap);

    // 10. P0 flag and the next channel window, from the regime the previous bar left
    s.p0 = Crossing(s.p0, s.hhsGap, s.prevHhsGap, s.llsGap, s.prevLlsGap);
    const I4 regimeLast = MarkRun(s.regime, s.regimeLastLong, s.regimeLastFlat, index);
    const I4 run = Pick(regimeLast >= -1, index - regimeLast, SplatI(0));
    s.channelWindow = Pick(run <= kChannel - 1, run + 1, SplatI(kChannel));
    FollowRun(s.channel, s.inconsistent, regimeLast, index, x, low2D, high2D);

    // 11. bands: the offset added to the fit
    const D4 bandOffset = Splat(2.0) * Wide(halfRange);
    const F4 us = Narrow(Wide(Narrow(bandFit.high)) + bandOffset);
    const F4 ds = Narrow(Wide(Narrow(bandFit.low)) - bandOffset);

    // 12. previous band values
    const F4 prevUS = s.lastUS, prevDS = s.lastDS;

    // 13. regime step: conditions, stop lines, transition
    const I4 isLong = s.regime, isFlat = ~s.regime;
    const D4 stopDistance = Splat(5.0) * Wide(halfRange);
    const D4 troughLevel = Wide(s.flatTrough) + stopDistance;
    const D4 peakLevel = Wide(s.longPeak) - stopDistance;
    const I4 troughSet = s.flatTrough > zero, peakSet = s.longPeak > zero;
    const I4 reboundEntry = isFlat & troughSet & NarrowMask(closeD > troughLevel);
    const I4 breakoutEntry = isFlat & (close > GreaterF(prevUS, prevHHS));
    const I4 crossEntry = (prevLLS < prevDS) & (s.hhsGap > zero) & (s.prevHhsGap < zero) & (close > s.lastHigh) &
                          (close > s.close2);
    const I4 pullbackExit = isLong & peakSet & NarrowMask(closeD < peakLevel);
    const I4 breakdownExit = isLong & (close < SmallerF(prevDS, prevLLS));
    const I4 crossExit = (prevHHS > prevUS) & (s.llsGap > zero) & (s.prevLlsGap < zero) & (close < s.close1) &
                         (close < s.close2);

    const D4 hundredfold = closeD * Splat(100.0), tenth = closeD * Splat(0.1);
    const D4 troughCap = Pick(WideMask(troughSet), troughLevel, hundredfold);
    const D4 channelCap = Pick(WideMask(lls < ds), Wide(GreaterF(GreaterF(hhs, s.lastHigh), s.close2)), hundredfold);
    const D4 upper = Smaller(Smaller(Wide(us), troughCap), channelCap);
    const D4 peakFloor = Pick(WideMask(peakSet), peakLevel, tenth);
    const D4 channelFloor = Pick(WideMask(hhs > us), Wide(SmallerF(SmallerF(lls, s.close1), s.close2)), tenth);
    const D4 lower = Greater(Greater(Wide(ds), peakFloor), channelFloor);

    const I4 enter = isFlat & (reboundEntry | breakoutEntry | crossEntry);
    const I4 lowerTrough = isFlat & ~enter & (close < s.flatTrough);
    s.longPeak = Pick(enter, close, s.longPeak);
    s.flatTrough = Pick(lowerTrough, close, s.flatTrough);
    const I4 longNow = isLong | enter;
    // A bar that has just entered can leave only through crossExit: the
    // other exits needed a bar that began long.
    const I4 leave = longNow & (pullbackExit | breakdownExit | crossExit);
    const I4 raisePeak = longNow & ~leave & (close > s.longPeak);
    s.flatTrough = Pick(leave, close, s.flatTrough);
    s.longPeak = Pick(raisePeak, close, s.longPeak);
    s.regime = longNow & ~leave;

    // 14. end of bar
    tiles.out[outHS][t] = hs;
    tiles.out[outLS][t] = ls;
    tiles.out[outHsRef][t] = hsReference;
    tiles.out[outLsRef][t] = lsReference;
    tiles.out[outS1][t] = Pick(s.s1, one, zero);
    tiles.out[outLLS][t] = lls;
    tiles.out[outHHS][t] = hhs;
    tiles.out[outUS][t] = us;
    tiles.out[outDS][t] = ds;
    tiles.out[outUPP][t] = Narrow(upper);
    tiles.out[outUDD][t] = Narrow(lower);
    tiles.out[outP0][t] = Pick(s.p0, one, zero);
    tiles.out[outP1][t] = Pick(s.regime, one, zero);
    s.prevHsGap = s.hsGap;
    s.prevLsGap = s.lsGap;
    s.prevHhsGap = s.hhsGap;
    s.prevLlsGap = s.llsGap;
    s.lastHS = hs;
    s.lastLS = ls;
    s.lastHHS = hhs;
    s.lastLLS = lls;
    s.lastUS = us;
    s.lastDS = ds;
    s.lastHigh = high;
    s.close2 = s.close1;
    s.close1 = close;
}

// ---- carries in and out of the lanes ----

// Sums kept from `first` up to bar - 1, folded afresh from the series.
void FoldKept(KeptSums& k, int j, const float* low, const float* high, std::int32_t first, std::int32_t bar) {
    double sx = 0.0, sxx = 0.0, syl = 0.0, syh = 0.0, sxyl = 0.0, sxyh = 0.0;
    for (std::int32_t b = first; b < bar; ++b) {
        const double x = b, yl = low[b], yh = high[b];
        sx += x;
        syl += yl;
        syh += yh;
        sxyl += yl * x;
        sxyh += yh * x;
        sxx += x * x;
    }
    k.first[j] = first;
    k.sx[j] = sx;
    k.sxx[j] = sxx;
    k.syLow[j] = syl;
    k.syHigh[j] = syh;
    k.sxyLow[j] = sxyl;
    k.sxyHigh[j] = sxyh;
}

// Lane j's kept sums from a carry's: its own when they reach bar - 1 from the
// next window's first bar, folded afresh otherwise.
void KeptFromCarry(KeptSums& k, int j, const PairWindowSums& sums, std::int32_t last, const float* low,
                   const float* high, std::int32_t bar) {
    if (last < -1) {
        FoldKept(k, j, low, high, bar, bar);  // none: zero sums
        k.first[j] = -1;
        return;
    }
    const std::int32_t first = last + 1;
    if (sums.first == first && sums.last == bar - 1) {
        double sx[2], sxx[2], sy[2], sxy[2];
        _mm_storeu_pd(sx, sums.sx);
        _mm_storeu_pd(sxx, sums.sxx);
        _mm_storeu_pd(sy, sums.sy);
        _mm_storeu_pd(sxy, sums.sxy);
        k.first[j] = first;
        k.sx[j] = sx[0];
        k.sxx[j] = sxx[0];
        k.syLow[j] = sy[0];
        k.syHigh[j] = sy[1];
        k.sxyLow[j] = sxy[0];
        k.sxyHigh[j] = sxy[1];
        return;
    }
    FoldKept(k, j, low, high, first, bar);
}

PairWindowSums CarryFromKept(const KeptSums& k, int j, std::int32_t bar) {
    PairWindowSums sums;
    sums.first = k.first[j];
    sums.last = bar - 1;
    sums.sx = _mm_set1_pd(k.sx[j]);
    sums.sxx = _mm_set1_pd(k.sxx[j]);
    sums.sy = _mm_set_pd(k.syHigh[j], k.syLow[j]);
    sums.sxy = _mm_set_pd(k.sxyHigh[j], k.sxyLow[j]);
    return sums;
}

std::int32_t Mask(bool on) { return on ? -1 : 0; }

void LaneFromCarry(LaneState& s, int j, const EngineCarry& c, float* const* series, std::int32_t bar) {
    const PassState& st = c.st;
    s.emaHigh[j] = st.emaHigh;
    s.emaLow[j] = st.emaLow;
    s.hsGap[j] = st.hsGap;
    s.lsGap[j] = st.lsGap;
    s.prevHsGap[j] = st.prevHsGap;
    s.prevLsGap[j] = st.prevLsGap;
    s.hhsGap[j] = st.hhsGap;
    s.llsGap[j] = st.llsGap;
    s.prevHhsGap[j] = st.prevHhsGap;
    s.prevLlsGap[j] = st.prevLlsGap;
    s.s1[j] = Mask(st.s1Flag == 1);
    s.s1LastOn[j] = st.s1LastOn;
    s.s1LastOff[j] = st.s1LastOff;
    s.lineWindow[j] = st.lineWindow;
    s.p0[j] = Mask(st.p0Flag == 1);
    s.regime[j] = Mask(st.regime.regime == 1);
    s.regimeLastLong[j] = st.regimeLastLong;
    s.regimeLastFlat[j] = st.regimeLastFlat;
    s.channelWindow[j] = st.channelWindow;
    s.longPeak[j] = st.regime.longPeak;
    s.flatTrough[j] = st.regime.flatTrough;
    s.lastHS[j] = c.lastHS;
    s.lastLS[j] = c.lastLS;
    s.lastHHS[j] = c.lastHHS;
    s.lastLLS[j] = c.lastLLS;
    s.lastUS[j] = c.lastUS;
    s.lastDS[j] = c.lastDS;
    s.lastHigh[j] = c.lastHigh;
    s.close1[j] = c.close1;
    s.close2[j] = c.close2;
    const std::int32_t lineLast = st.s1Flag == 1 ? st.s1LastOff : st.s1LastOn;
    KeptFromCarry(s.trend, j, c.trendSums, lineLast, series[lowCopy], series[highCopy], bar);
    // The channel window of this bar was set by the bar before from the
    // regime that bar began with, which its own regime step may have changed
    // since: the last-bar index it marked is the one that holds bar - 1.
    const std::int32_t regimeLast = st.regimeLastLong == bar - 1 ? st.regimeLastFlat : st.regimeLastLong;
    KeptFromCarry(s.channel, j, c.channelSums, regimeLast, series[low2], series[high2], bar);
    s.inconsistent[j] = 0;
}

EngineCarry CarryFromLane(const LaneState& s, int j, std::int32_t bar) {
    EngineCarry c = InitialCarry();
    PassState& st = c.st;
    st.emaHigh = s.emaHigh[j];
    st.emaLow = s.emaLow[j];
    st.hsGap = s.hsGap[j];
    st.lsGap = s.lsGap[j];
    st.prevHsGap = s.prevHsGap[j];
    st.prevLsGap = s.prevLsGap[j];
    st.hhsGap = s.hhsGap[j];
    st.llsGap = s.llsGap[j];
    st.prevHhsGap = s.prevHhsGap[j];
    st.prevLlsGap = s.prevLlsGap[j];
    st.s1Flag = s.s1[j] != 0 ? 1 : 0;
    st.s1LastOn = s.s1LastOn[j];
    st.s1LastOff = s.s1LastOff[j];
    st.lineWindow = s.lineWindow[j];
    st.p0Flag = s.p0[j] != 0 ? 1 : 0;
    st.regime.regime = s.regime[j] != 0 ? 1 : 0;
    st.regimeLastLong = s.regimeLastLong[j];
    st.regimeLastFlat = s.regimeLastFlat[j];
    st.channelWindow = s.channelWindow[j];
    st.regime.longPeak = s.longPeak[j];
    st.regime.flatTrough = s.flatTrough[j];
    st.prevHHS = s.lastHHS[j];
    st.prevLLS = s.lastLLS[j];
    st.prevUS = s.lastUS[j];
    st.prevDS = s.lastDS[j];
    c.trendSums = CarryFromKept(s.trend, j, bar);
    c.channelSums = CarryFromKept(s.channel, j, bar);
    c.lastHS = s.lastHS[j];
    c.lastLS = s.lastLS[j];
    c.lastHHS = s.lastHHS[j];
    c.lastLLS = s.lastLLS[j];
    c.lastUS = s.lastUS[j];
    c.lastDS = s.lastDS[j];
    c.lastHigh = s.lastHigh[j];
    c.close1 = s.close1[j];
    c.close2 = s.close2[j];
    return c;
}

// Bars over which the guessed averages are run before a lane's first bar.
// The averages shrink a wrong start by 59/61 a bar and then, one ulp apart,
// land on the same float with a chance of about 2/61 at each bar: they
// forget a guess far more slowly than the rest of the carry, and run on
// their own they cost two divisions a bar rather than a whole step.
constexpr std::int32_t kAverageWarmUp = 768;

// The guessed averages at the first bars of lanes 1 and up: from the high
// and the low of the bar kAverageWarmUp bars before (fewer where lane 1
// starts earlier), folded in as step 2 folds them, the lanes side by side.
// Lane 0 goes on from its true carry; its place repeats lane 1.
void GuessAverages(const BarRecord* bars, const std::int32_t* start, F4& emaHigh, F4& emaLow) {
    std::int32_t at[kEngineLanes];
    for (int j = 0; j < kEngineLanes; ++j) at[j] = start[j == 0 ? 1 : j];
    const std::int32_t count = at[1] - 1 < kAverageWarmUp ? at[1] - 1 : kAverageWarmUp;
    for (int j = 0; j < kEngineLanes; ++j) {
        emaHigh[j] = bars[at[j] - count - 1].high;
        emaLow[j] = bars[at[j] - count - 1].low;
    }
    for (std::int32_t b = count; b > 0; --b) {
        F4 high, low;
        for (int j = 0; j < kEngineLanes; ++j) {
            high[j] = bars[at[j] - b].high;
            low[j] = bars[at[j] - b].low;
        }
        emaHigh = FoldIntoAverage(emaHigh, Wide(high));
        emaLow = FoldIntoAverage(emaLow, Wide(low));
    }
}

// A guess at the carry of bar `bar`, for a lane that runs its warm-up from
// there: flat, both flags off since the bar before, no line kept, the
// averages as GuessAverages found them.
EngineCarry GuessedCarry(const BarRecord* bars, std::int32_t bar, float emaHigh, float emaLow) {
    EngineCarry c = InitialCarry();
    c.st.emaHigh = emaHigh;
    c.st.emaLow = emaLow;
    c.st.lineWindow = 1;
    c.st.s1LastOff = bar - 1;
    c.st.channelWindow = 1;
    c.st.regimeLastFlat = bar - 1;
    c.lastHS = c.lastLS = bars[bar - 1].close;
    c.lastHigh = bars[bar - 1].high;
    c.close1 = bars[bar - 1].close;
    c.close2 = bars[bar - 2].close;
    return c;
}

bool RunLanes(float* const* series, const BarRecord* bars, const LaneJob& job, const EngineCarry& laneZero,
              LaneReport& report) {
    const std::int32_t lastBar = job.start[kEngineLanes - 1] + job.steps - 1;
    const AbscissaSums bandPlan = PlanAbscissaSums(kBand, std::int64_t{lastBar} - kBand + 1);
    const AbscissaSums channelPlan = PlanAbscissaSums(kChannel, std::int64_t{lastBar} - kChannel + 1);
    if (!bandPlan.closedForm || !channelPlan.closedForm) return false;

    LaneState s;
    std::memset(&s, 0, sizeof s);
    LaneFromCarry(s, 0, laneZero, series, job.start[0]);
    F4 guessedHigh, guessedLow;
    GuessAverages(bars, job.start, guessedHigh, guessedLow);
    for (int j = 1; j < kEngineLanes; ++j) {
        // The guess keeps no sums, so the series it would fold are not read.
        LaneFromCarry(s, j, GuessedCarry(bars, job.start[j], guessedHigh[j], guessedLow[j]), series, job.start[j]);
    }
    I4 start;
    for (int j = 0; j < kEngineLanes; ++j) start[j] = job.start[j];

    static_assert(sizeof(Tiles) <= 48 * 1024, "the tiles live on the stack");
    Tiles tiles;
    for (std::int32_t t0 = 0; t0 < job.steps; t0 += T) {
        if (t0 == job.warmUp) {
            for (int j = 1; j < kEngineLanes; ++j) {
                report.atBegin[j] = CarryFromLane(s, j, job.begin[j]);
                s.inconsistent[j] = 0;
            }
        }
        FillInputs(tiles, bars, job.start, t0);
        const TileCheck check = CheckTile(tiles, lastBar);
        if (!check.finite) return false;
        const bool exact = check.exact;
        SlidingSums band{}, channel{};
        const bool nextTile = t0 + T < job.steps;
        for (int t = 0; t < T; ++t) {
            if (nextTile) AskForNextTile(series, bars, job.start, t0 + T, t);
            const int u = kHistory + 1 + t;
            const I4 index = start + SplatI(t0 + t);
            const D4 x = WideIndex(index);
            if (!exact || t == 0) {
                band = FreshSums(tiles.lowD, tiles.highD, u, kBand, x);
                channel = FreshSums(tiles.low2D, tiles.high2D, u, kChannel, x);
            } else {
                Slide(band, tiles.lowD, tiles.highD, u, kBand, x);
                Slide(channel, tiles.low2D, tiles.high2D, u, kChannel, x);
            }
            Step(s, tiles, t, index, band, channel, bandPlan, channelPlan);
        }
        CopyOut(series, tiles, job.start, t0);
    }
    for (int j = 0; j < kEngineLanes; ++j) {
        report.atEnd[j] = CarryFromLane(s, j, job.start[j] + job.steps);
        report.inconsistent[j] = s.inconsistent[j] != 0;
    }
    return true;
}

#undef RARERE_LANES_INLINE

}  // namespace lanes
}  // namespace
}  // namespace rarere

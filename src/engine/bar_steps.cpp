// The engine's bar steps one bar at a time: the fourteen steps of
// EnginePassLiteral per bar with every bit kept, for a run of bars from any
// carry. What depends only on the bars (the copies, the two-bar extremes,
// the band fits and the 11-bar channel fits) is computed ahead for a tile
// of bars with the window kernels; the trend lines and the shorter channel
// windows extend kept sums (pair_fit.h). Why each keeps the literal bits:
// docs/fast-paths.md, "Bars one at a time".
//
// The averages, the gaps, the flags, the band offset and the fits' end
// values are the arithmetic of step_arithmetic.h, which the stretches side
// by side run too. The gaps and the flags on random data are selections, not
// branches: mispredicted branches cost the literal pass a good part of its
// time. The regime step is the literal RegimeStep: one bar at a time its
// branches cost less than the lanes' selections.
//
// Nothing is allocated beyond the store's growth: the tiles and the sums
// live on the stack, bounded by kStepTileBars.
#include <cstring>
#include <emmintrin.h>

#include "engine/bar_steps.h"
#include "engine/bar_indexes.h"
#include "engine/one_bar_lanes.h"
#include "engine/pair_fit.h"
#include "engine/pass_state.h"
#include "engine/regime.h"
#include "engine/step_arithmetic.h"
#include "engine/tile_rows.h"
#include "math/window_fit.h"
#include "engine/store.h"
#include "math/ema.h"
#include "math/linear_fit.h"

namespace rarere {
namespace {

// Bars per tile. The sequential steps write their series into a tile on the
// stack and the tile is copied out row by row: the store's arrays tend to
// lie at the same offset within a page, so writing element i of thirteen of
// them bar after bar would keep evicting each other from the same cache set.
constexpr std::int32_t kStepTileBars = 128;

static_assert(kStepTileBars % 16 == 0 && kStepTileBars >= kTileSeries,
              "the asks of one tile fit into its bars");

struct Tile {
    float row[kTileRows][kStepTileBars];
};

// Steps 1 and 6 into the store, and the flag-independent fits of steps 7
// and 11 into the tile, for bars [from, to). Bars before `from` are done.
void ComputeAhead(float* const* series, const BarRecord* bars, std::int32_t from, std::int32_t to,
                  Tile& tile) {
    for (std::int32_t i = from; i < to; ++i) series[lowCopy][i] = bars[i].low;
    for (std::int32_t i = from; i < to; ++i) series[highCopy][i] = bars[i].high;
    for (std::int32_t i = from; i < to; ++i) series[closeCopy][i] = bars[i].close;
    // Selections, which compile to minss/maxss rather than to branches on
    // random data; they pick the literal element (docs/fast-paths.md,
    // "Bars one at a time").
    if (from == 0) {
        series[low2][0] = series[lowCopy][0];
        series[high2][0] = series[highCopy][0];
    }
    for (std::int32_t i = from == 0 ? 1 : from; i < to; ++i) {
        const float low = series[lowCopy][i], previousLow = series[lowCopy][i - 1];
        series[low2][i] = previousLow < low ? previousLow : low;
    }
    for (std::int32_t i = from == 0 ? 1 : from; i < to; ++i) {
        const float high = series[highCopy][i], previousHigh = series[highCopy][i - 1];
        series[high2][i] = previousHigh > high ? previousHigh : high;
    }
    // Band end values; the first 29 bars have a shorter, growing window.
    const std::int32_t fullBand = Max(from, Min(to, kBandWindowLimit - 1));
    for (std::int32_t i = from; i < fullBand; ++i) {
        tile.row[rowUS][i - from] = FitEndValue(series[highCopy], 0, i + 1).value;
        tile.row[rowDS][i - from] = FitEndValue(series[lowCopy], 0, i + 1).value;
    }
    WindowEndValuesInto(series[highCopy], fullBand, to, kBandWindowLimit,
                        tile.row[rowUS] + (fullBand - from));
    WindowEndValuesInto(series[lowCopy], fullBand, to, kBandWindowLimit, tile.row[rowDS] + (fullBand - from));
    // Channel end values over 11 bars, for the bars whose window turns out to be 11.
    const std::int32_t fullChannel = Max(from, Min(to, kChannelWindowLimit - 1));
    WindowEndValuesInto(series[high2], fullChannel, to, kChannelWindowLimit,
                        tile.row[rowHHS] + (fullChannel - from));
    WindowEndValuesInto(series[low2], fullChannel, to, kChannelWindowLimit,
                        tile.row[rowLLS] + (fullChannel - from));
}

// Asks, at bar u of a tile, for part of what the next tile (from bar
// `next`) reads and writes: the line of its bar u at every other bar, and
// at the first bars the lines of one written series. Seventeen output
// streams are more than the hardware follows on its own once the series
// outgrow the caches. The caller asks only when the next tile is a whole
// one, so every address lies within the host's bars and the store's series.
void AskForNextTile(float* const* series, const BarRecord* bars, std::int32_t next, std::int32_t u) {
    if ((u & 1) == 0) __builtin_prefetch(bars + next + u);
    if (u < kTileSeries) {
        const float* const column = series[kTileSeriesIds[u]] + next;
        for (std::int32_t line = 0; line < kStepTileBars; line += 16) __builtin_prefetch(column + line, 1);
    }
}

// S1, UPP and UDD are never written at bars 0 and 1.
void CopyOut(float* const* series, const Tile& tile, std::int32_t from, std::int32_t to) {
    for (int r = 0; r < kTileRows; ++r) {
        const bool fromBar2 = r == rowS1 || r == rowUPP || r == rowUDD;
        const std::int32_t first = fromBar2 ? Max(from, Min(to, 2)) : from;
        if (first < to)
            std::memcpy(series[kTileSeriesIds[r]] + first, tile.row[r] + (first - from),
                        static_cast<std::size_t>(to - first) * sizeof(float));
    }
}

// The one-bar steps' values as lanes of one element, for the arithmetic
// shared with the stretches side by side (step_arithmetic.h).
F1 Lane(float v) { return F1{v}; }
I1 Lane(std::int32_t v) { return I1{v}; }
I1 Mask(int flag) { return I1{-flag}; }
int Flag(I1 mask) { return -mask[0]; }

}  // namespace

void RunEngineBars(float* const* series, const BarRecord* bars, EngineCarry& carry, std::int32_t first,
                   std::int32_t end, std::int32_t readsUpTo) {
    if (readsUpTo < end) readsUpTo = end;
    // Worked on in a local copy, which no store into the series can alias.
    EngineCarry c = carry;
    PassState& st = c.st;
    Tile tile;

    for (std::int32_t from = first; from < end; from += kStepTileBars) {
        const std::int32_t to = end - from < kStepTileBars ? end : from + kStepTileBars;
        ComputeAhead(series, bars, from, to, tile);

        const bool nextTile = readsUpTo - to >= kStepTileBars;
        for (std::int32_t i = from; i < to; ++i) {
            const std::int32_t u = i - from;
            if (nextTile) AskForNextTile(series, bars, to, u);
            const float close = bars[i].close;
            // 2. exponential averages
            const std::int32_t emaPeriod = Min(i + 1, kEmaPeriodLimit);
            if (i >= 2) {
                // EmaAdvance's fold of one sample at period p, both averages in
                // one register (lane 0 the highs)
                const double weightOld = static_cast<double>(emaPeriod) - 1.0;
                const double divisor = static_cast<double>(emaPeriod) + 1.0;
                const __m128 previous = _mm_set_ps(0.0f, 0.0f, st.emaLow, st.emaHigh);
                const __m128d sample = Wide(_mm_set_ps(0.0f, 0.0f, bars[i].low, bars[i].high));
                const __m128 next = NextAverage(previous, sample, weightOld, divisor);
                st.emaHigh = _mm_cvtss_f32(next);
                st.emaLow = _mm_cvtss_f32(_mm_shuffle_ps(next, next, 1));
            } else {
                st.emaHigh =
                    static_cast<float>(EmaAdvance(series[highCopy], st.emaHigh, i - 1, i, emaPeriod));
                st.emaLow = static_cast<float>(EmaAdvance(series[lowCopy], st.emaLow, i - 1, i, emaPeriod));
            }
            st.halfRange = HalfRange(Lane(st.emaHigh), Lane(st.emaLow))[0];
            // 3. trend lines and their reference values
            float hs, ls, hsReference, lsReference;
            if (st.lineWindow >= 2) {
                const PairEnd line =
                    PairEndValues(c.trendSums, series[lowCopy], series[highCopy], i, st.lineWindow);
                ls = line.lower;
                hs = line.upper;
                hsReference = c.lastHS;
                lsReference = c.lastLS;
            } else {
                hs = close;
                ls = close;
                const float previousClose = i > 0 ? c.close1 : close;
                hsReference = previousClose;
                lsReference = previousClose;
            }
            tile.row[rowHS][u] = hs;
            tile.row[rowLS][u] = ls;
            tile.row[rowHsRef][u] = hsReference;
            tile.row[rowLsRef][u] = lsReference;
            // 4. trend-line gaps
            st.hsGap = NextGap(Lane(close), Lane(hsReference), Lane(st.hsGap))[0];
            st.lsGap = NextGap(Lane(lsReference), Lane(close), Lane(st.lsGap))[0];
            // 5. S1 flag and the next trend-line window
            if (i >= 2) {
                const I1 s1 = Crossing(Mask(st.s1Flag), Lane(st.hsGap), Lane(st.prevHsGap), Lane(st.lsGap),
                                       Lane(st.prevLsGap));
                st.s1Flag = Flag(s1);
                tile.row[rowS1][u] = static_cast<float>(st.s1Flag);
                I1 lastOn = Lane(st.s1LastOn), lastOff = Lane(st.s1LastOff);
                const std::int32_t last = MarkRun(s1, lastOn, lastOff, Lane(i))[0];
                st.s1LastOn = lastOn[0];
                st.s1LastOff = lastOff[0];
                const std::int64_t window = RunLength(i, last) + 1;
                st.lineWindow = window > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(window);
            }
            // 6. two-bar extremes: done ahead
            // 7. channel lines; the 11-bar fit is already in the tile
            if (st.channelWindow != kChannelWindowLimit || i < kChannelWindowLimit - 1) {
                const PairEnd channel =
                    PairEndValues(c.channelSums, series[low2], series[high2], i, st.channelWindow);
                tile.row[rowLLS][u] = channel.lower;
                tile.row[rowHHS][u] = channel.upper;
            }
            const float hhs = tile.row[rowHHS][u], lls = tile.row[rowLLS][u];
            // 8. previous channel values
            st.prevHHS = i > 0 ? c.lastHHS : hhs;
            st.prevLLS = i > 0 ? c.lastLLS : lls;
            // 9. channel gaps
            st.hhsGap = NextGap(Lane(close), Lane(st.prevHHS), Lane(st.hhsGap))[0];
            st.llsGap = NextGap(Lane(st.prevLLS), Lane(close), Lane(st.llsGap))[0];
            // 10. P0 flag and the next channel window
            if (i >= 2) {
                st.p0Flag = Flag(Crossing(Mask(st.p0Flag), Lane(st.hhsGap), Lane(st.prevHhsGap),
                                          Lane(st.llsGap), Lane(st.prevLlsGap)));
                I1 lastLong = Lane(st.regimeLastLong), lastFlat = Lane(st.regimeLastFlat);
                const std::int32_t last = MarkRun(Mask(st.regime.regime), lastLong, lastFlat, Lane(i))[0];
                st.regimeLastLong = lastLong[0];
                st.regimeLastFlat = lastFlat[0];
                const std::int64_t run = RunLength(i, last);
                st.channelWindow =
                    run <= kChannelWindowLimit - 1 ? static_cast<std::int32_t>(run) + 1 : kChannelWindowLimit;
            }
            // 11. bands: the end values are in the tile, the offset is added now
            F1 usLane, dsLane;
            BandLines(Lane(tile.row[rowUS][u]), Lane(tile.row[rowDS][u]), Lane(st.halfRange), usLane, dsLane);
            const float us = usLane[0], ds = dsLane[0];
            tile.row[rowUS][u] = us;
            tile.row[rowDS][u] = ds;
            // 12. previous band values
            if (i >= 1) {
                st.prevUS = c.lastUS;
                st.prevDS = c.lastDS;
            }
            // 13. regime and stop lines
            if (i >= 2) {
                const RegimeInputs in{close,     c.close1,     c.close2,   c.lastHigh, st.halfRange,
                                      us,        ds,           hhs,        lls,        st.prevUS,
                                      st.prevDS, st.prevHHS,   st.prevLLS, st.hhsGap,  st.prevHhsGap,
                                      st.llsGap, st.prevLlsGap};
                const StopLines stops = RegimeStep(st.regime, in);
                tile.row[rowUPP][u] = stops.upper;
                tile.row[rowUDD][u] = stops.lower;
            }
            // 14. end of bar
            tile.row[rowP0][u] = static_cast<float>(st.p0Flag);
            tile.row[rowP1][u] = static_cast<float>(st.regime.regime);
            CarryToNextBar(st, c, hs, ls, hhs, lls, us, ds, bars[i].high, close);
        }
        CopyOut(series, tile, from, to);
    }
    carry = c;
}

}  // namespace rarere

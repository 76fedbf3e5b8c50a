// The engine's bar steps one bar at a time: the fourteen steps of
// EnginePassLiteral per bar with every bit kept, for a run of bars from any
// carry. What depends only on the bars (the copies, the two-bar extremes,
// the band fits and the 11-bar channel fits) is computed ahead for a tile
// of bars with the window kernels; the trend lines and the shorter channel
// windows extend kept sums (pair_fit.h). Why each keeps the literal bits:
// docs/fast-paths.md, "Bars one at a time".
//
// The steps are those of steps.h, which the stretches side by side run
// too, in the same order, here on plain scalars (one_bar_lanes.h). The
// flags and the regime's conditions are combined as truth values, not
// branched on: mispredicted branches on random data cost the literal pass a
// good part of its time.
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
#include "engine/saved_carries.h"
#include "engine/step_arithmetic.h"
#include "engine/steps.h"
#include "engine/regime.h"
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
    if (from < fullBand) {
        float us[kBandWindowLimit - 1], ds[kBandWindowLimit - 1];
        GrowingEndValues(series[highCopy], fullBand, us);
        GrowingEndValues(series[lowCopy], fullBand, ds);
        for (std::int32_t i = from; i < fullBand; ++i) {
            tile.row[rowUS][i - from] = us[i];
            tile.row[rowDS][i - from] = ds[i];
        }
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

// The carry in the one-bar lanes: the same values, with the regime's and
// the carry's own fields side by side. The kept sums are held beside it, so
// that the fits that take them by reference leave the rest in registers.
struct SumsBeside {};
using OneBarState = StepState<OneBarLanes, SumsBeside>;

RARERE_STEP_INLINE OneBarState StateFromCarry(const EngineCarry& c) {
    OneBarState s{};
#define RARERE_INTO_Reads(name, path) s.name = c.path name;
#define RARERE_INTO_Sets(name, path)
#define RARERE_INTO_Float(name, next, path) RARERE_INTO_##next(name, path)
#define RARERE_INTO_Int32(name, next, path) RARERE_INTO_##next(name, path)
#define RARERE_INTO_Flag(name, next, path) RARERE_INTO_##next(name, path)
#define RARERE_INTO_Sums(name, run, path)
#define RARERE_INTO_FIELD(kind, name, initial, next, path) RARERE_INTO_##kind(name, next, path)
    RARERE_CARRY_FIELDS(RARERE_INTO_FIELD)
#undef RARERE_INTO_FIELD
#undef RARERE_INTO_Sums
#undef RARERE_INTO_Flag
#undef RARERE_INTO_Int32
#undef RARERE_INTO_Float
#undef RARERE_INTO_Sets
#undef RARERE_INTO_Reads
    return s;
}

// Back into `c`; the caller sets the fields that the next bar sets before
// reading them, and the kept sums.
RARERE_STEP_INLINE void StateIntoCarry(const OneBarState& s, EngineCarry& c) {
#define RARERE_OUT_Reads(name, path) c.path name = s.name;
#define RARERE_OUT_Sets(name, path)
#define RARERE_OUT_Float(name, next, path) RARERE_OUT_##next(name, path)
#define RARERE_OUT_Int32(name, next, path) RARERE_OUT_##next(name, path)
#define RARERE_OUT_Flag(name, next, path) RARERE_OUT_##next(name, path)
#define RARERE_OUT_Sums(name, run, path)
#define RARERE_OUT_FIELD(kind, name, initial, next, path) RARERE_OUT_##kind(name, next, path)
    RARERE_CARRY_FIELDS(RARERE_OUT_FIELD)
#undef RARERE_OUT_FIELD
#undef RARERE_OUT_Sums
#undef RARERE_OUT_Flag
#undef RARERE_OUT_Int32
#undef RARERE_OUT_Float
#undef RARERE_OUT_Sets
#undef RARERE_OUT_Reads
}

// 2. exponential averages at bar i: bars 0 and 1 through EmaAdvance itself,
// later bars with their period's weights (docs/fast-paths.md, "Bars one at a
// time"); returns halfRange.
RARERE_STEP_INLINE float BarAverages(OneBarState& s, float* const* series, const BarRecord& bar,
                                     std::int32_t i) {
    const std::int32_t period = Min(i + 1, kEmaPeriodLimit);
    if (i >= 2) {
        const double weightOld = static_cast<double>(period) - 1.0;
        const double divisor = static_cast<double>(period) + 1.0;
        return Averages(s, Wide(bar.high), Wide(bar.low), weightOld, divisor);
    }
    s.emaHigh = static_cast<float>(EmaAdvance(series[highCopy], s.emaHigh, i - 1, i, period));
    s.emaLow = static_cast<float>(EmaAdvance(series[lowCopy], s.emaLow, i - 1, i, period));
    return HalfRange(s.emaHigh, s.emaLow);
}

// The next bar after `bar` at which a run up to `end` saves its carry; in
// 64 bits, since the host's bar count may be anything down to INT32_MIN and
// the next stride past INT32_MAX.
std::int32_t NextSave(std::int32_t bar, std::int32_t end, std::int32_t barCount) {
    std::int64_t to = (std::int64_t{bar} / kSavedCarryStride + 1) * kSavedCarryStride;
    const std::int64_t lastBar = std::int64_t{barCount} - 1;
    if (lastBar > bar && lastBar < to) to = lastBar;
    return to > end ? end : static_cast<std::int32_t>(to);
}

// The carry of the bar the run has come to.
RARERE_STEP_INLINE EngineCarry CarryOf(const OneBarState& s, const PassState& st,
                                       const PairWindowSums& trendSums, const PairWindowSums& channelSums) {
    EngineCarry c;
    c.st = st;
    c.trendSums = trendSums;
    c.channelSums = channelSums;
    StateIntoCarry(s, c);
    return c;
}

// Out of the bars' loop, and given copies, so that the loop keeps its
// state in registers.
[[gnu::noinline, gnu::cold]] void SaveCarryAt(SeriesStore& store, std::int32_t bar, OneBarState s,
                                              PassState st, PairWindowSums trendSums,
                                              PairWindowSums channelSums) {
    SaveCarry(store, bar, CarryOf(s, st, trendSums, channelSums));
}

}  // namespace

void RunEngineBars(float* const* series, const BarRecord* bars, EngineCarry& carry, std::int32_t first,
                   std::int32_t end, std::int32_t readsUpTo, const CarrySaves* saves) {
    if (readsUpTo < end) readsUpTo = end;
    // Worked on in a local copy, which no store into the series can alias;
    // `st` keeps what the next bar sets before it reads it, for the carry.
    OneBarState s = StateFromCarry(carry);
    PassState st = carry.st;
    PairWindowSums trendSums = carry.trendSums, channelSums = carry.channelSums;
    Tile tile;
    // No save falls on a bar of this run unless saves are asked for.
    std::int32_t nextSave = saves != nullptr ? NextSave(first, end, saves->barCount) : end;

    for (std::int32_t from = first; from < end; from += kStepTileBars) {
        const std::int32_t to = end - from < kStepTileBars ? end : from + kStepTileBars;
        ComputeAhead(series, bars, from, to, tile);

        const bool nextTile = readsUpTo - to >= kStepTileBars;
        for (std::int32_t i = from; i < to; ++i) {
            const std::int32_t u = i - from;
            if (__builtin_expect(i == nextSave, 0)) {
                SaveCarryAt(*saves->store, i, s, st, trendSums, channelSums);
                nextSave = NextSave(i, end, saves->barCount);
            }
            if (nextTile) AskForNextTile(series, bars, to, u);
            const float close = bars[i].close, high = bars[i].high;
            BarLines<float> b;
            // 2. exponential averages
            const float halfRange = BarAverages(s, series, bars[i], i);
            // 3. trend lines, fitted only where the window holds two bars
            const bool fitted = s.lineWindow >= 2;
            const PairEnd line =
                fitted ? PairEndValues(trendSums, series[lowCopy], series[highCopy], i, s.lineWindow)
                       : PairEnd{close, close};
            TrendLines(s, fitted, line.upper, line.lower, close, i > 0 ? s.close1 : close, b);
            // 7. channel fit; the 11-bar fit is already in the tile
            if (s.channelWindow != kChannelWindowLimit || i < kChannelWindowLimit - 1) {
                const PairEnd channel =
                    PairEndValues(channelSums, series[low2], series[high2], i, s.channelWindow);
                tile.row[rowLLS][u] = channel.lower;
                tile.row[rowHHS][u] = channel.upper;
            }
            // 11. band fit: computed ahead into the tile

            // 4. trend-line gaps
            TrendGaps(s, close, b);
            // 5. S1 flag and the next trend-line window, from bar 2 on; one
            // bar at a time the window may reach INT32_MAX and is held there
            if (i >= 2) {
                const std::int64_t window = RunLength(i, S1Flag(s, i)) + 1;
                s.lineWindow = window > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(window);
            }
            // 6. two-bar extremes: done ahead
            // 7. channel lines from the fit
            b.lls = tile.row[rowLLS][u];
            b.hhs = tile.row[rowHHS][u];
            // 8. and 9. previous channel values and the channel gaps
            const float prevHHS = i > 0 ? s.lastHHS : b.hhs, prevLLS = i > 0 ? s.lastLLS : b.lls;
            ChannelGaps(s, close, prevHHS, prevLLS);
            // 10. P0 flag and the next channel window, from bar 2 on
            if (i >= 2) P0Flag(s, i);
            // 11. bands: the offset added to the fit's end values
            BandLines(tile.row[rowUS][u], tile.row[rowDS][u], halfRange, b.us, b.ds);
            // 12. previous band values, from bar 1 on
            const float prevUS = i >= 1 ? s.lastUS : st.prevUS, prevDS = i >= 1 ? s.lastDS : st.prevDS;
            // 13. regime and stop lines, from bar 2 on
            StopLanes<float> stops{0.0f, 0.0f};
            if (i >= 2) stops = Regime(s, close, Wide(close), halfRange, b, prevUS, prevDS, prevHHS, prevLLS);
            // 14. end of bar
            EndOfBar(s, tile.row, u, b, stops, high, close);
            st.halfRange = halfRange;
            st.prevHHS = prevHHS;
            st.prevLLS = prevLLS;
            st.prevUS = prevUS;
            st.prevDS = prevDS;
        }
        CopyOut(series, tile, from, to);
    }
    carry = CarryOf(s, st, trendSums, channelSums);
    if (saves != nullptr && first < end) SaveCarry(*saves->store, end, carry);
}

}  // namespace rarere

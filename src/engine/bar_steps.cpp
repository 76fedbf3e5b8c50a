// The engine's bar steps one bar at a time: the fourteen steps of
// EnginePassLiteral per bar with every bit kept, for a run of bars from any
// carry.
//
// Much of a bar depends only on the highs and lows, not on the flags or the
// regime: the copies, the two-bar extremes and the 30-bar band fits. Those
// are computed ahead for a tile of bars with the vector window kernels. The
// band end values wait in the tile until the sequential step adds the band
// offset (the literal step rounds the end value to float before adding it
// too, so holding it as a float loses nothing). The channel fit over the
// full 11 bars is computed ahead as well, because that window depends only
// on the bar; the sequential step keeps it when the channel window is 11 and
// replaces it otherwise. The trend lines and the shorter channel windows
// keep their first bar while their flag or regime lasts, so their sums are
// extended by one element per bar (pair_fit.h).
//
// The gaps and the flags on random data are computed as selections, not
// branches: mispredicted branches cost the literal pass a good part of its
// time. The regime step is the literal one: its branches measured as cheap.
//
// Nothing is allocated beyond the store's growth: the tiles and the sums
// live on the stack, bounded by kStepTileBars.
#include <bit>
#include <cstring>
#include <emmintrin.h>

#include "engine/bar_steps.h"
#include "engine/pair_fit.h"
#include "engine/pass_state.h"
#include "engine/regime.h"
#include "forecast/window_fit.h"
#include "host/series_store.h"
#include "math/ema.h"
#include "math/linear_fit.h"

namespace rarere {
namespace {

// Bars per tile. The sequential steps write their series into a tile on the
// stack and the tile is copied out row by row: the store's arrays tend to
// lie at the same offset within a page, so writing element i of thirteen of
// them bar after bar would keep evicting each other from the same cache set.
constexpr std::int32_t kStepTileBars = 128;

// The series the sequential steps write, one tile row each.
enum TileRow : int { rowHS, rowLS, rowHsRef, rowLsRef, rowS1, rowLLS, rowHHS, rowUS, rowDS, rowUPP, rowUDD,
                     rowP0, rowP1, kTileRows };
// Every series a tile writes: its rows, in row order, then the copies
// ComputeAhead makes.
constexpr int kWrittenSeries = kTileRows + 4;
constexpr SeriesId kWrittenIds[kWrittenSeries] = {HS, LS, hsRef, lsRef, S1, LLS, HHS, US, DS, UPP, UDD, P0, P1,
                                                  lowCopy, highCopy, low2, high2};
static_assert(kStepTileBars % 16 == 0 && kStepTileBars >= kWrittenSeries, "the asks of one tile fit into its bars");

struct Tile {
    float row[kTileRows][kStepTileBars];
};

std::int32_t Min(std::int32_t a, std::int32_t b) { return a < b ? a : b; }
std::int32_t Max(std::int32_t a, std::int32_t b) { return a > b ? a : b; }

std::int64_t RunLength(std::int32_t i, std::int32_t last) { return last < -1 ? 0 : std::int64_t{i} - last; }

// Steps 1 and 6 into the store, and the flag-independent fits of steps 7
// and 11 into the tile, for bars [from, to). Bars before `from` are done.
void ComputeAhead(float* const* series, const BarRecord* bars, std::int32_t from, std::int32_t to, Tile& tile) {
    for (std::int32_t i = from; i < to; ++i) series[lowCopy][i] = bars[i].low;
    for (std::int32_t i = from; i < to; ++i) series[highCopy][i] = bars[i].high;
    // Written as selections so that they compile to minss/maxss rather than
    // to branches on random data; a NaN picks the same element as the
    // literal comparison does.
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
    WindowEndValuesInto(series[highCopy], fullBand, to, kBandWindowLimit, tile.row[rowUS] + (fullBand - from));
    WindowEndValuesInto(series[lowCopy], fullBand, to, kBandWindowLimit, tile.row[rowDS] + (fullBand - from));
    // Channel end values over 11 bars, for the bars whose window turns out to be 11.
    const std::int32_t fullChannel = Max(from, Min(to, kChannelWindowLimit - 1));
    WindowEndValuesInto(series[high2], fullChannel, to, kChannelWindowLimit, tile.row[rowHHS] + (fullChannel - from));
    WindowEndValuesInto(series[low2], fullChannel, to, kChannelWindowLimit, tile.row[rowLLS] + (fullChannel - from));
}

// Asks, at bar u of a tile, for part of what the next tile (from bar
// `next`) reads and writes: the line of its bar u at every other bar, and
// at the first bars the lines of one written series. Seventeen output
// streams are more than the hardware follows on its own once the series
// outgrow the caches. The caller asks only when the next tile is a whole
// one, so every address lies within the host's bars and the store's series.
void AskForNextTile(float* const* series, const BarRecord* bars, std::int32_t next, std::int32_t u) {
    if ((u & 1) == 0) __builtin_prefetch(bars + next + u);
    if (u < kWrittenSeries) {
        const float* const column = series[kWrittenIds[u]] + next;
        for (std::int32_t line = 0; line < kStepTileBars; line += 16) __builtin_prefetch(column + line, 1);
    }
}

// S1, UPP and UDD are never written at bars 0 and 1.
void CopyOut(float* const* series, const Tile& tile, std::int32_t from, std::int32_t to) {
    for (int r = 0; r < kTileRows; ++r) {
        const bool fromBar2 = r == rowS1 || r == rowUPP || r == rowUDD;
        const std::int32_t first = fromBar2 ? Max(from, Min(to, 2)) : from;
        if (first < to)
            std::memcpy(series[kWrittenIds[r]] + first, tile.row[r] + (first - from),
                        static_cast<std::size_t>(to - first) * sizeof(float));
    }
}

// Step 2 from bar 2 on, both averages in one register (lane 0 the highs):
// EmaAdvance(series, e, i - 1, i, p) folds in one sample as
// (e * (p - 1) + 2 * sample) / (p + 1), and that is what each lane does.
void AdvanceAverages(PassState& st, float high, float low, std::int32_t period) {
    const __m128d previous = _mm_cvtps_pd(_mm_set_ps(0.0f, 0.0f, st.emaLow, st.emaHigh));
    const __m128d twice = _mm_mul_pd(_mm_set1_pd(2.0), _mm_cvtps_pd(_mm_set_ps(0.0f, 0.0f, low, high)));
    const __m128d weightOld = _mm_set1_pd(static_cast<double>(period) - 1.0);
    const __m128d divisor = _mm_set1_pd(static_cast<double>(period) + 1.0);
    const __m128 next = _mm_cvtpd_ps(_mm_div_pd(_mm_add_pd(_mm_mul_pd(previous, weightOld), twice), divisor));
    st.emaHigh = _mm_cvtss_f32(next);
    st.emaLow = _mm_cvtss_f32(_mm_shuffle_ps(next, next, 1));
}

// Selections without branches: bit patterns blended under a mask.
float Pick(bool condition, float a, float b) {
    const std::uint32_t mask = 0u - static_cast<std::uint32_t>(condition);
    return std::bit_cast<float>((std::bit_cast<std::uint32_t>(a) & mask) | (std::bit_cast<std::uint32_t>(b) & ~mask));
}
std::int32_t Pick(bool condition, std::int32_t a, std::int32_t b) {
    const std::uint32_t mask = 0u - static_cast<std::uint32_t>(condition);
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(a) & mask) | (static_cast<std::uint32_t>(b) & ~mask));
}

}  // namespace

void RunEngineBars(float* const* series, const BarRecord* bars, EngineCarry& carry, std::int32_t first,
                   std::int32_t end) {
    // A copy that lives in registers and on the stack: the carry itself may
    // sit anywhere, and every float stored into the series could alias it.
    EngineCarry c = carry;
    PassState& st = c.st;
    Tile tile;

    for (std::int32_t from = first; from < end; from += kStepTileBars) {
        const std::int32_t to = end - from < kStepTileBars ? end : from + kStepTileBars;
        ComputeAhead(series, bars, from, to, tile);

        const bool nextTile = end - to >= kStepTileBars;
        for (std::int32_t i = from; i < to; ++i) {
            const std::int32_t u = i - from;
            if (nextTile) AskForNextTile(series, bars, to, u);
            const float close = bars[i].close;
            // 2. exponential averages
            const std::int32_t emaPeriod = Min(i + 1, kEmaPeriodLimit);
            if (i >= 2) {
                AdvanceAverages(st, bars[i].high, bars[i].low, emaPeriod);
            } else {
                st.emaHigh = static_cast<float>(EmaAdvance(series[highCopy], st.emaHigh, i - 1, i, emaPeriod));
                st.emaLow = static_cast<float>(EmaAdvance(series[lowCopy], st.emaLow, i - 1, i, emaPeriod));
            }
            st.halfRange = static_cast<float>((static_cast<double>(st.emaHigh) - st.emaLow) * 0.5);
            // 3. trend lines and their reference values
            float hs, ls, hsReference, lsReference;
            if (st.lineWindow >= 2) {
                const PairEnd line = PairEndValues(c.trendSums, series[lowCopy], series[highCopy], i, st.lineWindow);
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
            // 4. trend-line gaps. The difference of two floats formed in double
            // and rounded to float has the bits of the float subtraction: a
            // double holds more than twice a float's 24 bits plus two, so the
            // second rounding lands where a single one does, and a difference
            // below the smallest normal float is exact in both.
            float d = close - hsReference;
            st.hsGap = Pick(d != 0.0f, d, st.hsGap);
            d = lsReference - close;
            st.lsGap = Pick(d != 0.0f, d, st.lsGap);
            // 5. S1 flag and the next trend-line window
            if (i >= 2) {
                st.s1Flag |= (st.hsGap > 0.0f) & (st.prevHsGap < 0.0f);
                st.s1Flag &= !((st.lsGap > 0.0f) & (st.prevLsGap < 0.0f));
                tile.row[rowS1][u] = static_cast<float>(st.s1Flag);
                st.s1LastOff = Pick(st.s1Flag == 0, i, st.s1LastOff);
                st.s1LastOn = Pick(st.s1Flag == 1, i, st.s1LastOn);
                const std::int32_t last = st.s1Flag == 1 ? st.s1LastOff : st.s1LastOn;
                const std::int64_t window = RunLength(i, last) + 1;
                st.lineWindow = window > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(window);
            }
            // 6. two-bar extremes: done ahead
            // 7. channel lines; the 11-bar fit is already in the tile
            if (st.channelWindow != kChannelWindowLimit || i < kChannelWindowLimit - 1) {
                const PairEnd channel = PairEndValues(c.channelSums, series[low2], series[high2], i, st.channelWindow);
                tile.row[rowLLS][u] = channel.lower;
                tile.row[rowHHS][u] = channel.upper;
            }
            const float hhs = tile.row[rowHHS][u], lls = tile.row[rowLLS][u];
            // 8. previous channel values
            st.prevHHS = i > 0 ? c.lastHHS : hhs;
            st.prevLLS = i > 0 ? c.lastLLS : lls;
            // 9. channel gaps
            d = close - st.prevHHS;
            st.hhsGap = Pick(d != 0.0f, d, st.hhsGap);
            d = st.prevLLS - close;
            st.llsGap = Pick(d != 0.0f, d, st.llsGap);
            // 10. P0 flag and the next channel window
            if (i >= 2) {
                st.p0Flag |= (st.hhsGap > 0.0f) & (st.prevHhsGap < 0.0f);
                st.p0Flag &= !((st.llsGap > 0.0f) & (st.prevLlsGap < 0.0f));
                st.regimeLastFlat = Pick(st.regime.regime == 0, i, st.regimeLastFlat);
                st.regimeLastLong = Pick(st.regime.regime == 1, i, st.regimeLastLong);
                const std::int32_t last = st.regime.regime == 1 ? st.regimeLastFlat : st.regimeLastLong;
                const std::int64_t run = RunLength(i, last);
                st.channelWindow = run <= kChannelWindowLimit - 1 ? static_cast<std::int32_t>(run) + 1
                                                                  : kChannelWindowLimit;
            }
            // 11. bands: the end values are in the tile, the offset is added now
            const double bandOffset = 2.0 * static_cast<double>(st.halfRange);
            const float us = static_cast<float>(static_cast<double>(tile.row[rowUS][u]) + bandOffset);
            const float ds = static_cast<float>(static_cast<double>(tile.row[rowDS][u]) - bandOffset);
            tile.row[rowUS][u] = us;
            tile.row[rowDS][u] = ds;
            // 12. previous band values
            if (i >= 1) {
                st.prevUS = c.lastUS;
                st.prevDS = c.lastDS;
            }
            // 13. regime and stop lines
            if (i >= 2) {
                const RegimeInputs in{close, c.close1, c.close2, c.lastHigh,
                                      st.halfRange, us, ds, hhs, lls,
                                      st.prevUS, st.prevDS, st.prevHHS, st.prevLLS,
                                      st.hhsGap, st.prevHhsGap, st.llsGap, st.prevLlsGap};
                const StopLines stops = RegimeStep(st.regime, in);
                tile.row[rowUPP][u] = stops.upper;
                tile.row[rowUDD][u] = stops.lower;
            }
            // 14. end of bar
            tile.row[rowP0][u] = static_cast<float>(st.p0Flag);
            tile.row[rowP1][u] = static_cast<float>(st.regime.regime);
            st.prevHsGap = st.hsGap;
            st.prevLsGap = st.lsGap;
            st.prevHhsGap = st.hhsGap;
            st.prevLlsGap = st.llsGap;
            c.lastHS = hs;
            c.lastLS = ls;
            c.lastHHS = hhs;
            c.lastLLS = lls;
            c.lastUS = us;
            c.lastDS = ds;
            c.lastHigh = bars[i].high;
            c.close2 = c.close1;
            c.close1 = close;
        }
        CopyOut(series, tile, from, to);
    }
    carry = c;
}

}  // namespace rarere

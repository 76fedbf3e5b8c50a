// The production engine pass: the same fourteen steps per bar as
// EnginePassLiteral, on a faster schedule that keeps every bit.
//
// Much of a bar depends only on the highs and lows, not on the flags or the
// regime: the copies, the two-bar extremes and the 30-bar band fits. Those
// are computed ahead for a block of bars with the vector window kernels, the
// band end values parked in US and DS until the sequential step adds the
// band offset (the literal step rounds the end value to float before adding
// it too, so parking it in a float loses nothing). The channel fit over the
// full 11 bars is also computed ahead into HHS and LLS, because that window
// depends only on the bar; the sequential step keeps it when the channel
// window is 11 and overwrites it otherwise. The trend lines and the shorter
// channel windows keep their first bar while their flag or regime lasts, so
// their sums are extended by one element per bar (pair_fit.h).
//
// Nothing is allocated beyond the store's growth: the ahead work lives in the
// store's own arrays, the sums on the stack.
#include "engine/engine_pass.h"
#include "engine/pair_fit.h"
#include "engine/pass_state.h"
#include "engine/regime.h"
#include "kernels/ema.h"
#include "kernels/linear_fit.h"
#include "kernels/window_fit_lanes.h"

namespace rarere {
namespace {

constexpr std::int32_t kEmaPeriodLimit = 60;
constexpr std::int32_t kBandWindowLimit = 30;
constexpr std::int32_t kChannelWindowLimit = 11;
// Bars per block of ahead work: small enough for the block's arrays to stay
// in cache until the sequential steps read them.
constexpr std::int32_t kBlockBars = 2048;

std::int32_t Min(std::int32_t a, std::int32_t b) { return a < b ? a : b; }
std::int32_t Max(std::int32_t a, std::int32_t b) { return a > b ? a : b; }

std::int64_t RunLength(std::int32_t i, std::int32_t last) { return last < -1 ? 0 : std::int64_t{i} - last; }

// Steps 1 and 6, and the flag-independent fits of steps 7 and 11, for bars
// [from, to). Bars before `from` are already done.
void ComputeAhead(float* const* s, const BarRecord* bars, std::int32_t from, std::int32_t to) {
    for (std::int32_t i = from; i < to; ++i) {
        s[lowCopy][i] = bars[i].low;
        s[highCopy][i] = bars[i].high;
    }
    for (std::int32_t i = from; i < to; ++i) {
        s[low2][i] = s[lowCopy][i];
        if (i >= 1 && s[lowCopy][i] > s[lowCopy][i - 1]) s[low2][i] = s[lowCopy][i - 1];
        s[high2][i] = s[highCopy][i];
        if (i >= 1 && s[highCopy][i] < s[highCopy][i - 1]) s[high2][i] = s[highCopy][i - 1];
    }
    // Band end values; the first 29 bars have a shorter, growing window.
    const std::int32_t fullBand = Max(from, kBandWindowLimit - 1);
    for (std::int32_t i = from; i < Min(to, fullBand); ++i) {
        s[US][i] = FitEndValue(s[highCopy], 0, i + 1).value;
        s[DS][i] = FitEndValue(s[lowCopy], 0, i + 1).value;
    }
    WindowEndValues(s[highCopy], fullBand, to, kBandWindowLimit, s[US]);
    WindowEndValues(s[lowCopy], fullBand, to, kBandWindowLimit, s[DS]);
    // Channel end values over 11 bars, for the bars whose window turns out to be 11.
    const std::int32_t fullChannel = Max(from, kChannelWindowLimit - 1);
    WindowEndValues(s[high2], fullChannel, to, kChannelWindowLimit, s[HHS]);
    WindowEndValues(s[low2], fullChannel, to, kChannelWindowLimit, s[LLS]);
}

}  // namespace

bool EnginePass(SeriesStore& store, const BarRecord* bars, std::int32_t barCount) {
    if (!EnsureCapacity(store, barCount)) return false;
    float* const* s = store.series;
    PassState st = InitialPassState();
    PairWindowSums trendSums = NoPairWindowSums();    // lane 0 lowCopy (LS), lane 1 highCopy (HS)
    PairWindowSums channelSums = NoPairWindowSums();  // lane 0 low2 (LLS), lane 1 high2 (HHS)

    for (std::int32_t blockStart = 0; blockStart < barCount; blockStart += kBlockBars) {
        const std::int32_t blockEnd = barCount - blockStart < kBlockBars ? barCount : blockStart + kBlockBars;
        ComputeAhead(s, bars, blockStart, blockEnd);

        for (std::int32_t i = blockStart; i < blockEnd; ++i) {
            const float close = bars[i].close;
            // 2. exponential averages
            const std::int32_t emaPeriod = Min(i + 1, kEmaPeriodLimit);
            st.emaHigh = static_cast<float>(EmaAdvance(s[highCopy], st.emaHigh, i - 1, i, emaPeriod));
            st.emaLow = static_cast<float>(EmaAdvance(s[lowCopy], st.emaLow, i - 1, i, emaPeriod));
            st.halfRange = static_cast<float>((static_cast<double>(st.emaHigh) - st.emaLow) * 0.5);
            // 3. trend lines and their reference values
            if (st.lineWindow >= 2) {
                const PairEnd line = PairEndValues(trendSums, s[lowCopy], s[highCopy], i, st.lineWindow);
                s[LS][i] = line.lower;
                s[HS][i] = line.upper;
                s[hsRef][i] = s[HS][i - 1];
                s[lsRef][i] = s[LS][i - 1];
            } else {
                s[HS][i] = close;
                s[LS][i] = close;
                const float previousClose = i > 0 ? bars[i - 1].close : bars[0].close;
                s[hsRef][i] = previousClose;
                s[lsRef][i] = previousClose;
            }
            // 4. trend-line gaps
            double d = static_cast<double>(close) - s[hsRef][i];
            if (d != 0.0) st.hsGap = static_cast<float>(d);
            d = static_cast<double>(s[lsRef][i]) - close;
            if (d != 0.0) st.lsGap = static_cast<float>(d);
            // 5. S1 flag and the next trend-line window
            if (i >= 2) {
                if (st.s1Flag == 0 && st.hsGap > 0.0f && st.prevHsGap < 0.0f) st.s1Flag = 1;
                if (st.s1Flag == 1 && st.lsGap > 0.0f && st.prevLsGap < 0.0f) st.s1Flag = 0;
                s[S1][i] = static_cast<float>(st.s1Flag);
                if (st.s1Flag == 0) st.s1LastOff = i; else st.s1LastOn = i;
                const std::int32_t last = st.s1Flag == 1 ? st.s1LastOff : st.s1LastOn;
                const std::int64_t window = RunLength(i, last) + 1;
                st.lineWindow = window > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(window);
            }
            // 6. two-bar extremes: done ahead
            // 7. channel lines; the 11-bar fit is already in place
            if (st.channelWindow != kChannelWindowLimit || i < kChannelWindowLimit - 1) {
                const PairEnd channel = PairEndValues(channelSums, s[low2], s[high2], i, st.channelWindow);
                s[LLS][i] = channel.lower;
                s[HHS][i] = channel.upper;
            }
            // 8. previous channel values
            st.prevHHS = i > 0 ? s[HHS][i - 1] : s[HHS][0];
            st.prevLLS = i > 0 ? s[LLS][i - 1] : s[LLS][0];
            // 9. channel gaps
            d = static_cast<double>(close) - st.prevHHS;
            if (d != 0.0) st.hhsGap = static_cast<float>(d);
            d = static_cast<double>(st.prevLLS) - close;
            if (d != 0.0) st.llsGap = static_cast<float>(d);
            // 10. P0 flag and the next channel window
            if (i >= 2) {
                if (st.p0Flag == 0 && st.hhsGap > 0.0f && st.prevHhsGap < 0.0f) st.p0Flag = 1;
                if (st.p0Flag == 1 && st.llsGap > 0.0f && st.prevLlsGap < 0.0f) st.p0Flag = 0;
                if (st.regime.regime == 0) st.regimeLastFlat = i; else st.regimeLastLong = i;
                const std::int32_t last = st.regime.regime == 1 ? st.regimeLastFlat : st.regimeLastLong;
                const std::int64_t run = RunLength(i, last);
                st.channelWindow = run <= kChannelWindowLimit - 1 ? static_cast<std::int32_t>(run) + 1
                                                                  : kChannelWindowLimit;
            }
            // 11. bands: the end values are in place, the offset is added now
            const double bandOffset = 2.0 * static_cast<double>(st.halfRange);
            s[US][i] = static_cast<float>(static_cast<double>(s[US][i]) + bandOffset);
            s[DS][i] = static_cast<float>(static_cast<double>(s[DS][i]) - bandOffset);
            // 12. previous band values
            if (i >= 1) {
                st.prevUS = s[US][i - 1];
                st.prevDS = s[DS][i - 1];
            }
            // 13. regime and stop lines
            if (i >= 2) {
                const RegimeInputs in{close, bars[i - 1].close, bars[i - 2].close, s[highCopy][i - 1],
                                      st.halfRange, s[US][i], s[DS][i], s[HHS][i], s[LLS][i],
                                      st.prevUS, st.prevDS, st.prevHHS, st.prevLLS,
                                      st.hhsGap, st.prevHhsGap, st.llsGap, st.prevLlsGap};
                const StopLines stops = RegimeStep(st.regime, in);
                s[UPP][i] = stops.upper;
                s[UDD][i] = stops.lower;
            }
            // 14. end of bar
            s[P0][i] = static_cast<float>(st.p0Flag);
            s[P1][i] = static_cast<float>(st.regime.regime);
            st.prevHsGap = st.hsGap;
            st.prevLsGap = st.lsGap;
            st.prevHhsGap = st.hhsGap;
            st.prevLlsGap = st.llsGap;
        }
    }
    store.computedCount = barCount;
    return true;
}

}  // namespace rarere

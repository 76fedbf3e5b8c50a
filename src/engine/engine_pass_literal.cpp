// The engine pass step by step, every window summed afresh: the reference
// that any faster schedule must match bit for bit.
#include "engine/bar_indexes.h"
#include "engine/engine_pass.h"
#include "engine/pass_state.h"
#include "engine/regime.h"
#include "math/ema.h"
#include "math/linear_fit.h"

namespace rarere {
namespace {

// The window is the n bars that end at bar i, with i itself included: i = 12 and n = 4 fit bars 9
// to 12.
float EndValueOver(const float* series, std::int32_t i, std::int32_t n) {
    return FitEndValue(series, i - n + 1, n).value;
}

}  // namespace

bool EnginePassLiteral(SeriesStore& store, const BarRecord* bars, std::int32_t barCount) {
    if (!EnsureCapacity(store, barCount)) return false;
    float* const* s = store.series;
    PassState st = InitialPassState();

    for (std::int32_t i = 0; i < barCount; ++i) {
        const float close = bars[i].close;
        // 1. copies
        s[lowCopy][i] = bars[i].low;
        s[highCopy][i] = bars[i].high;
        s[closeCopy][i] = close;
        // 2. exponential averages
        const std::int32_t emaPeriod = Min(i + 1, kEmaPeriodLimit);
        // The period grows with the bars, from 1 at bar 0 to 60 from bar 59 on. Each average is
        // rounded to float before the next bar builds on it, so carrying it in double would change
        // later bits.
        st.emaHigh = static_cast<float>(EmaAdvance(s[highCopy], st.emaHigh, i - 1, i, emaPeriod));
        st.emaLow = static_cast<float>(EmaAdvance(s[lowCopy], st.emaLow, i - 1, i, emaPeriod));
        st.halfRange = static_cast<float>((static_cast<double>(st.emaHigh) - st.emaLow) * 0.5);
        // 3. trend lines and their reference values
        if (st.lineWindow >= 2) {
            // Step 5 of the bar before chose this window. It stays 1 until S1 first turns on and
            // is at least 2 from then on, so i - 1 is a valid index here. The references take the
            // lines' ends at the previous bar, which this bar's high and low have not moved.
            s[LS][i] = EndValueOver(s[lowCopy], i, st.lineWindow);
            s[HS][i] = EndValueOver(s[highCopy], i, st.lineWindow);
            s[hsRef][i] = s[HS][i - 1];
            s[lsRef][i] = s[LS][i - 1];
        } else {
            s[HS][i] = close;
            s[LS][i] = close;
            const float previousClose = i > 0 ? bars[i - 1].close : bars[0].close;
            s[hsRef][i] = previousClose;
            s[lsRef][i] = previousClose;
        }
        // 4. trend-line gaps keep their last non-zero value
        double d = static_cast<double>(close) - s[hsRef][i];
        // A close exactly on the line must not hide a cross: differences of -0.5, 0 and 0.3 are
        // kept as -0.5, -0.5 and 0.3, so the third bar still finds a negative gap before its
        // positive one.
        if (d != 0.0) st.hsGap = static_cast<float>(d);
        d = static_cast<double>(s[lsRef][i]) - close;
        if (d != 0.0) st.lsGap = static_cast<float>(d);
        // 5. S1 flag and the next trend-line window
        if (i >= 2) {
            if (st.s1Flag == 0 && st.hsGap > 0.0f && st.prevHsGap < 0.0f) st.s1Flag = 1;
            // This test sees the result of the one above, so a bar that meets both conditions ends
            // with the flag at 0.
            if (st.s1Flag == 1 && st.lsGap > 0.0f && st.prevLsGap < 0.0f) st.s1Flag = 0;
            s[S1][i] = static_cast<float>(st.s1Flag);
            if (st.s1Flag == 0)
                st.s1LastOff = i;
            else
                st.s1LastOn = i;
            // The run starts after the last bar that had the opposite flag. If S1 turns on at bar
            // 10, that bar is 9, the window becomes 2, and bar 11 fits bars 10 and 11.
            const std::int32_t last = st.s1Flag == 1 ? st.s1LastOff : st.s1LastOn;
            const std::int64_t window = RunLength(i, last) + 1;
            st.lineWindow = window > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(window);
        }
        // 6. two-bar extremes
        s[low2][i] = s[lowCopy][i];
        // The comparison reads the copies, not low2, so the minimum never reaches back further
        // than two bars: lows 5, 7, 8 give 5, 5, 7.
        if (i >= 1 && s[lowCopy][i] > s[lowCopy][i - 1]) s[low2][i] = s[lowCopy][i - 1];
        s[high2][i] = s[highCopy][i];
        if (i >= 1 && s[highCopy][i] < s[highCopy][i - 1]) s[high2][i] = s[highCopy][i - 1];
        // 7. channel lines (no fallback to the price: one bar gives 0.0)
        s[LLS][i] = EndValueOver(s[low2], i, st.channelWindow);
        s[HHS][i] = EndValueOver(s[high2], i, st.channelWindow);
        // 8. previous channel values
        st.prevHHS = i > 0 ? s[HHS][i - 1] : s[HHS][0];
        st.prevLLS = i > 0 ? s[LLS][i - 1] : s[LLS][0];
        // 9. channel gaps
        d = static_cast<double>(close) - st.prevHHS;
        if (d != 0.0) st.hhsGap = static_cast<float>(d);
        d = static_cast<double>(st.prevLLS) - close;
        if (d != 0.0) st.llsGap = static_cast<float>(d);
        // 10. P0 flag and the next channel window, from the regime the previous bar left
        if (i >= 2) {
            if (st.p0Flag == 0 && st.hhsGap > 0.0f && st.prevHhsGap < 0.0f) st.p0Flag = 1;
            if (st.p0Flag == 1 && st.llsGap > 0.0f && st.prevLlsGap < 0.0f) st.p0Flag = 0;
            if (st.regime.regime == 0)
                st.regimeLastFlat = i;
            else
                st.regimeLastLong = i;
            // Step 13 has not run yet, so a regime that changes at bar i first counts here at bar
            // i + 1 and shapes the fit of bar i + 2. The window stops growing at 11.
            const std::int32_t last = st.regime.regime == 1 ? st.regimeLastFlat : st.regimeLastLong;
            const std::int64_t run = RunLength(i, last);
            st.channelWindow =
                run <= kChannelWindowLimit - 1 ? static_cast<std::int32_t>(run) + 1 : kChannelWindowLimit;
        }
        // 11. bands
        const std::int32_t bandWindow = Min(i + 1, kBandWindowLimit);
        const double bandOffset = 2.0 * static_cast<double>(st.halfRange);
        // The end value is already a float when the offset is added in double. Merging the two
        // roundings would change bits.
        s[US][i] =
            static_cast<float>(static_cast<double>(EndValueOver(s[highCopy], i, bandWindow)) + bandOffset);
        s[DS][i] =
            static_cast<float>(static_cast<double>(EndValueOver(s[lowCopy], i, bandWindow)) - bandOffset);
        // 12. previous band values
        if (i >= 1) {
            st.prevUS = s[US][i - 1];
            st.prevDS = s[DS][i - 1];
        }
        // 13. regime and stop lines
        if (i >= 2) {
            const RegimeInputs in{close,        bars[i - 1].close, bars[i - 2].close, s[highCopy][i - 1],
                                  st.halfRange, s[US][i],          s[DS][i],          s[HHS][i],
                                  s[LLS][i],    st.prevUS,         st.prevDS,         st.prevHHS,
                                  st.prevLLS,   st.hhsGap,         st.prevHhsGap,     st.llsGap,
                                  st.prevLlsGap};
            // This must follow step 10, which needs the regime as the previous bar left it, and
            // precede the write of P1, which records the new one.
            const StopLines stops = RegimeStep(st.regime, in);
            s[UPP][i] = stops.upper;
            s[UDD][i] = stops.lower;
        }
        // 14. end of bar
        s[P0][i] = static_cast<float>(st.p0Flag);
        s[P1][i] = static_cast<float>(st.regime.regime);
        // These copies come last because steps 5, 10 and 13 compare this bar's gaps with the
        // previous bar's.
        st.prevHsGap = st.hsGap;
        st.prevLsGap = st.lsGap;
        st.prevHhsGap = st.hhsGap;
        st.prevLlsGap = st.llsGap;
    }
    store.computedCount = barCount;
    return true;
}

}  // namespace rarere

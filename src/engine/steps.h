// The engine's per-bar steps, named once for both fast paths: the bars one
// at a time (RunEngineBars, bar_steps.cpp, on lanes of one element) and the
// stretches side by side (lanes::Step, lanes/step.h, on vector lanes). Each
// path calls these steps in the same order; what differs between them is
// only where the window fits come from (kept sums and tiles of their own)
// and the first bars, which only the bars one at a time run.
//
// Both paths start the fits of steps 7 and 11 right after step 3's, before
// step 4, and turn them into lines at their own steps: none of the fits
// needs this bar's gaps, flags or regime (their windows were set by the bar
// before), and started together their divisions overlap rather than each
// holding up the steps behind it. This reorders independent operations
// only; each value keeps its literal sequence of operations.
//
// Include the lane type's header first, then step_arithmetic.h; everything
// here has internal linkage.
#pragma once

#include <cstdint>

#include "engine/carry_fields.h"
#include "engine/pass_state.h"
#include "engine/step_arithmetic.h"
#include "engine/tile_rows.h"

namespace rarere {
namespace {

// The carry of one bar in every lane, from the fields of carry_fields.h
// that the next bar reads: floats and integers as lanes, flags as masks of
// all ones, kept sums of the path's own type.
#define RARERE_STEP_Reads(type, name) type name;
#define RARERE_STEP_Sets(type, name)
#define RARERE_STEP_Float(name, next) RARERE_STEP_##next(typename V::F, name)
#define RARERE_STEP_Int32(name, next) RARERE_STEP_##next(typename V::I, name)
#define RARERE_STEP_Flag(name, next) RARERE_STEP_##next(typename V::I, name)
#define RARERE_STEP_Sums(name, run) Sums name;
#define RARERE_STEP_FIELD(kind, name, initial, next, path) RARERE_STEP_##kind(name, next)
template <class V, class Sums>
struct StepState {
    RARERE_CARRY_FIELDS(RARERE_STEP_FIELD)
    typename V::I inconsistent;  // the lanes: all ones where the kept sums lost their first bar
};
#undef RARERE_STEP_FIELD
#undef RARERE_STEP_Sums
#undef RARERE_STEP_Flag
#undef RARERE_STEP_Int32
#undef RARERE_STEP_Float
#undef RARERE_STEP_Sets
#undef RARERE_STEP_Reads

// 2. exponential averages, folded with the bar's weights; returns halfRange.
template <class S, class D, class W>
RARERE_STEP_INLINE auto Averages(S& s, D high, D low, W weightOld, W divisor) {
    s.emaHigh = NextAverage(s.emaHigh, high, weightOld, divisor);
    s.emaLow = NextAverage(s.emaLow, low, weightOld, divisor);
    return HalfRange(s.emaHigh, s.emaLow);
}

// What one bar's steps give its lines.
template <class F>
struct BarLines {
    F hs, ls, hsReference, lsReference;  // step 3
    F lls, hhs;                          // step 7
    F us, ds;                            // step 11
};

// 3. trend lines and their reference values: the fit's end values where the
// window holds two bars or more, the close otherwise.
template <class S, class I, class F>
RARERE_STEP_INLINE void TrendLines(const S& s, I fitted, F fitHigh, F fitLow, F close, F previousClose,
                                   BarLines<F>& b) {
    b.hs = Pick(fitted, fitHigh, close);
    b.ls = Pick(fitted, fitLow, close);
    b.hsReference = Pick(fitted, s.lastHS, previousClose);
    b.lsReference = Pick(fitted, s.lastLS, previousClose);
}

// 4. trend-line gaps
template <class S, class F>
RARERE_STEP_INLINE void TrendGaps(S& s, F close, const BarLines<F>& b) {
    s.hsGap = NextGap(close, b.hsReference, s.hsGap);
    s.lsGap = NextGap(b.lsReference, close, s.lsGap);
}

// 5. the S1 flag; returns the bar before its current run began, from which
// the next trend-line window runs.
template <class S, class I>
RARERE_STEP_INLINE I S1Flag(S& s, I index) {
    s.s1Flag = Crossing(s.s1Flag, s.hsGap, s.prevHsGap, s.lsGap, s.prevLsGap);
    return MarkRun(s.s1Flag, s.s1LastOn, s.s1LastOff, index);
}

// 8. and 9. the channel gaps against the previous bar's channel lines
template <class S, class F>
RARERE_STEP_INLINE void ChannelGaps(S& s, F close, F prevHHS, F prevLLS) {
    s.hhsGap = NextGap(close, prevHHS, s.hhsGap);
    s.llsGap = NextGap(prevLLS, close, s.llsGap);
}

// 10. the P0 flag and the next channel window, from the regime the bar
// began with; returns the bar before that regime's run began.
template <class S, class I>
RARERE_STEP_INLINE I P0Flag(S& s, I index) {
    s.p0Flag = Crossing(s.p0Flag, s.hhsGap, s.prevHhsGap, s.llsGap, s.prevLlsGap);
    const I last = MarkRun(s.regime, s.regimeLastLong, s.regimeLastFlat, index);
    // index - last <= index + 1: no overflow for any bar of a pass
    const I run = Pick(last >= -1, index - last, I{});
    s.channelWindow = Pick(run <= kChannelWindowLimit - 1, run + 1, I{} + kChannelWindowLimit);
    return last;
}

// 13. the regime step on the state the previous bar left.
template <class S, class F, class D>
RARERE_STEP_INLINE StopLanes<F> Regime(S& s, F close, D closeD, F halfRange, const BarLines<F>& b, F prevUS,
                                       F prevDS, F prevHHS, F prevLLS) {
    const RegimeLaneInputs<F, D> in{close,   closeD,  s.close1, s.close2,     s.lastHigh, halfRange,
                                    b.us,    b.ds,    b.hhs,    b.lls,        prevUS,     prevDS,
                                    prevHHS, prevLLS, s.hhsGap, s.prevHhsGap, s.llsGap,   s.prevLlsGap};
    return RegimeStepLanes(s.regime, s.longPeak, s.flatTrough, in);
}

// 14. end of bar: the bar's rows of the tile (S1, UPP and UDD are copied
// out from bar 2 on only), then the carry for the next bar.
template <class S, class Rows, class F>
RARERE_STEP_INLINE void EndOfBar(S& s, Rows& row, int t, const BarLines<F>& b, const StopLanes<F>& stops,
                                 F high, F close) {
    const F zero = F{} + 0.0f, one = F{} + 1.0f;
    row[rowHS][t] = b.hs;
    row[rowLS][t] = b.ls;
    row[rowHsRef][t] = b.hsReference;
    row[rowLsRef][t] = b.lsReference;
    row[rowS1][t] = Pick(s.s1Flag, one, zero);
    row[rowLLS][t] = b.lls;
    row[rowHHS][t] = b.hhs;
    row[rowUS][t] = b.us;
    row[rowDS][t] = b.ds;
    row[rowUPP][t] = stops.upper;
    row[rowUDD][t] = stops.lower;
    row[rowP0][t] = Pick(s.p0Flag, one, zero);
    row[rowP1][t] = Pick(s.regime, one, zero);
    CarryToNextBar(s, s, b.hs, b.ls, b.hhs, b.lls, b.us, b.ds, high, close);
}

}  // namespace
}  // namespace rarere

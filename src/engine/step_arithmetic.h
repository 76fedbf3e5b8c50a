// The arithmetic of the engine's per-bar steps, written once over a lane
// type for both fast paths: the one-bar steps (OneBarLanes, one_bar_lanes.h)
// and the stretches side by side (the vector lanes of lanes/). F, D and I
// are the lane type's floats, doubles and 32-bit integers; a comparison
// gives a mask (all ones or zeros in the vector lanes, a truth value one
// bar at a time), Pick(m, a, b) selects under it. Masks are combined only
// with &, | and ~ under an &, so both kinds give the same selections. Each
// lane performs, for its own bar, the literal pass's
// double and float operations in the literal order (docs/fast-paths.md,
// "Lanes act like scalar operations" and "Four or eight stretches side by
// side").
//
// Include the lane type's header first (its Wide, Narrow, WideIndex,
// WideMask, NarrowMask and Pick); in AVX2 code, inside the target region:
// everything here has internal linkage.
#pragma once

#include <cstdint>

// Inlined into every step, whatever the compiler would judge of its size.
#define RARERE_STEP_INLINE inline __attribute__((always_inline))

namespace rarere {
namespace {

// A value rounded to float where it is held, and widened back.
template <class D>
RARERE_STEP_INLINE D HeldAsFloat(D v) {
    return Wide(Narrow(v));
}

// FitEndValue's line through the window sums, with the slope and intercept
// held as floats, and its value at abscissa `last`; before rounding to float.
// `spread` is count * sxx - sx * sx, the divisor of the slope.
template <class D>
RARERE_STEP_INLINE D LineEndValueOver(D count, D sx, D spread, D sy, D sxy, D last) {
    const D slope = (count * sxy - sy * sx) / spread;
    const D intercept = (sy - slope * sx) / count;
    return last * HeldAsFloat(slope) + HeldAsFloat(intercept);
}
template <class D>
RARERE_STEP_INLINE D LineEndValue(D count, D sx, D sxx, D sy, D sxy, D last) {
    return LineEndValueOver(count, sx, count * sxx - sx * sx, sy, sxy, last);
}

// Step 2 for one average: EmaAdvance folds in one sample as
// (e * (p - 1) + 2 * sample) / (p + 1) with p the bar's period; weightOld is
// p - 1 and divisor p + 1.
template <class F, class D, class W>
RARERE_STEP_INLINE F NextAverage(F average, D sample, W weightOld, W divisor) {
    return Narrow((Wide(average) * weightOld + 2.0 * sample) / divisor);
}

template <class F>
RARERE_STEP_INLINE F HalfRange(F emaHigh, F emaLow) {
    return Narrow((Wide(emaHigh) - Wide(emaLow)) * 0.5);
}

// Steps 4 and 9: the difference a - b where it is not 0, the old gap where
// it is. Subtracted in float, which gives the literal double difference's
// rounding (docs/fast-paths.md, "Gaps in float").
template <class F>
RARERE_STEP_INLINE F NextGap(F a, F b, F gap) {
    const F d = a - b;
    return Pick(d != 0.0f, d, gap);
}

// Steps 5 and 10: a crossing flag (a mask) comes on where the upper gap has
// just turned from negative to positive, and goes off where the lower gap
// has, also in the bar it came on.
template <class I, class F>
RARERE_STEP_INLINE I Crossing(I flag, F upper, F previousUpper, F lower, F previousLower) {
    flag |= (upper > 0.0f) & (previousUpper < 0.0f);
    const I off = (lower > 0.0f) & (previousLower < 0.0f);
    return flag & ~off;
}

// Marks the bar as the last one on or off, and returns the last bar in the
// other state: the bar before the current run began.
template <class I>
RARERE_STEP_INLINE I MarkRun(I on, I& lastOn, I& lastOff, I index) {
    lastOff = Pick(on, lastOff, index);
    lastOn = Pick(on, index, lastOn);
    return Pick(on, lastOff, lastOn);
}

// Step 11: the band offset added to the fits' end values, held as floats.
template <class F>
RARERE_STEP_INLINE void BandLines(F upperEnd, F lowerEnd, F halfRange, F& us, F& ds) {
    const auto offset = 2.0 * Wide(halfRange);
    us = Narrow(Wide(upperEnd) + offset);
    ds = Narrow(Wide(lowerEnd) - offset);
}

// Step 14's carried values: the gaps become the previous bar's, and the
// bar's lines, high and close are kept for the next bar. `gaps` and `kept`
// hold the fields of those names (a PassState and an EngineCarry, or one
// lane state for both).
template <class Gaps, class Kept, class F>
RARERE_STEP_INLINE void CarryToNextBar(Gaps& gaps, Kept& kept, F hs, F ls, F hhs, F lls, F us, F ds, F high,
                                       F close) {
    gaps.prevHsGap = gaps.hsGap;
    gaps.prevLsGap = gaps.lsGap;
    gaps.prevHhsGap = gaps.hhsGap;
    gaps.prevLlsGap = gaps.llsGap;
    kept.lastHS = hs;
    kept.lastLS = ls;
    kept.lastHHS = hhs;
    kept.lastLLS = lls;
    kept.lastUS = us;
    kept.lastDS = ds;
    kept.lastHigh = high;
    kept.close2 = kept.close1;
    kept.close1 = close;
}

// a > b ? a : b and a < b ? a : b. A comparison or a choice between two
// floats gives the same as between their doubles, so the regime step makes
// these in single precision wherever both sides are floats.
template <class T>
RARERE_STEP_INLINE T GreaterOf(T a, T b) {
    return Pick(a > b, a, b);
}
template <class T>
RARERE_STEP_INLINE T SmallerOf(T a, T b) {
    return Pick(a < b, a, b);
}

// What the regime step of a bar reads, as the pass leaves it.
template <class F, class D>
struct RegimeLaneInputs {
    F close;
    D closeD;          // the close widened
    F close1, close2;  // the closes of the two bars before
    F previousHigh;    // the high of the bar before
    F halfRange;
    F us, ds, hhs, lls;                  // this bar's bands and channel lines
    F prevUS, prevDS, prevHHS, prevLLS;  // the same at the bar before
    F hhsGap, prevHhsGap, llsGap, prevLlsGap;
};

template <class F>
struct StopLanes {
    F upper, lower;  // UPP, UDD
};

// Step 13, without branches: the conditions and the stop lines from the
// state the previous bar left, then the transition. `isLong` is a mask.
// Both fast paths run it (steps.h); the literal RegimeStep (regime.cpp)
// stays the oracle it is tested against.
template <class F, class D, class I>
RARERE_STEP_INLINE StopLanes<F> RegimeStepLanes(I& isLong, F& longPeak, F& flatTrough,
                                                const RegimeLaneInputs<F, D>& in) {
    const I isFlat = ~isLong;
    const F zero = F{} + 0.0f;
    const D stopDistance = 5.0 * Wide(in.halfRange);
    const D troughLevel = Wide(flatTrough) + stopDistance;
    const D peakLevel = Wide(longPeak) - stopDistance;
    const I troughSet = flatTrough > zero, peakSet = longPeak > zero;
    const I reboundEntry = isFlat & troughSet & NarrowMask(in.closeD > troughLevel);
    const I breakoutEntry = isFlat & (in.close > GreaterOf(in.prevUS, in.prevHHS));
    const I crossEntry = (in.prevLLS < in.prevDS) & (in.hhsGap > zero) & (in.prevHhsGap < zero) &
                         (in.close > in.previousHigh) & (in.close > in.close2);
    const I pullbackExit = isLong & peakSet & NarrowMask(in.closeD < peakLevel);
    const I breakdownExit = isLong & (in.close < SmallerOf(in.prevDS, in.prevLLS));
    const I crossExit = (in.prevHHS > in.prevUS) & (in.llsGap > zero) & (in.prevLlsGap < zero) &
                        (in.close < in.close1) & (in.close < in.close2);

    // Price multiples stand in for a candidate that does not apply, so that
    // it never wins the smallest or greatest.
    const D hundredfold = in.closeD * 100.0, tenth = in.closeD * 0.1;
    const D troughCap = Pick(WideMask(troughSet), troughLevel, hundredfold);
    const D channelCap = Pick(WideMask(in.lls < in.ds),
                              Wide(GreaterOf(GreaterOf(in.hhs, in.previousHigh), in.close2)), hundredfold);
    const D upper = SmallerOf(SmallerOf(Wide(in.us), troughCap), channelCap);
    const D peakFloor = Pick(WideMask(peakSet), peakLevel, tenth);
    const D channelFloor =
        Pick(WideMask(in.hhs > in.us), Wide(SmallerOf(SmallerOf(in.lls, in.close1), in.close2)), tenth);
    const D lower = GreaterOf(GreaterOf(Wide(in.ds), peakFloor), channelFloor);

    const I enter = isFlat & (reboundEntry | breakoutEntry | crossEntry);
    const I lowerTrough = isFlat & ~enter & (in.close < flatTrough);
    longPeak = Pick(enter, in.close, longPeak);
    flatTrough = Pick(lowerTrough, in.close, flatTrough);
    const I longNow = isLong | enter;
    // A bar that has just entered can leave only through crossExit: the
    // other exits needed a bar that began long.
    const I leave = longNow & (pullbackExit | breakdownExit | crossExit);
    const I raisePeak = longNow & ~leave & (in.close > longPeak);
    flatTrough = Pick(leave, in.close, flatTrough);
    longPeak = Pick(raisePeak, in.close, longPeak);
    isLong = longNow & ~leave;
    return StopLanes<F>{Narrow(upper), Narrow(lower)};
}

}  // namespace
}  // namespace rarere

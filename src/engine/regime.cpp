/*
 * Switches between flat and long bar by bar and derives two stop lines. The entry and exit tests
 * and both lines are worked out in double from the state as the bar found it; only then does the
 * state change. Bars must therefore come in order, each with the state the one before left.
 */
#include "engine/regime.h"

namespace rarere {
namespace {

// Both helpers return b when the values are equal or either is NaN, so argument order matters.
double Greater(double a, double b) { return a > b ? a : b; }
double Smaller(double a, double b) { return a < b ? a : b; }

}  // namespace

StopLines RegimeStep(RegimeState& state, const RegimeInputs& in) {
    const bool flat = state.regime == 0;
    const bool isLong = state.regime == 1;
    const double close = in.close;
    // With halfRange 2, a trough of 100 puts troughLevel at 110 and a peak of 120 puts peakLevel
    // at 110.
    const double stopDistance = 5.0 * static_cast<double>(in.halfRange);
    const double troughLevel = static_cast<double>(state.flatTrough) + stopDistance;
    const double peakLevel = static_cast<double>(state.longPeak) - stopDistance;

    const bool reboundEntry = flat && state.flatTrough > 0.0f && close > troughLevel;
    const bool breakoutEntry = flat && close > Greater(in.prevUS, in.prevHHS);
    // No flat test here, as the result is read only under regime == 0. The gap must go from below
    // to above zero; a zero on either bar is no cross.
    const bool crossEntry = in.prevLLS < in.prevDS && in.hhsGap > 0.0f && in.prevHhsGap < 0.0f &&
                            in.close > in.previousHigh && in.close > in.close2;
    const bool pullbackExit = isLong && state.longPeak > 0.0f && close < peakLevel;
    const bool breakdownExit = isLong && close < Smaller(in.prevDS, in.prevLLS);
    const bool crossExit = in.prevHHS > in.prevUS && in.llsGap > 0.0f && in.prevLlsGap < 0.0f &&
                           in.close < in.close1 && in.close < in.close2;

    // Price multiples stand in for a candidate that does not apply, so that
    // it never wins the smallest or greatest.
    const double troughCap = state.flatTrough > 0.0f ? troughLevel : close * 100.0;
    const double channelCap =
        in.lls < in.ds ? Greater(Greater(in.hhs, in.previousHigh), in.close2) : close * 100.0;
    const double upper = Smaller(Smaller(in.us, troughCap), channelCap);

    // The last long run's peak still counts here while flat, as the trough does in troughCap while
    // long: neither is cleared on a change.
    const double peakFloor = state.longPeak > 0.0f ? peakLevel : close * 0.1;
    const double channelFloor = in.hhs > in.us ? Smaller(Smaller(in.lls, in.close1), in.close2) : close * 0.1;
    const double lower = Greater(Greater(in.ds, peakFloor), channelFloor);

    if (state.regime == 0) {
        if (reboundEntry || breakoutEntry || crossEntry) {
            state.regime = 1;
            state.longPeak = in.close;
        } else if (in.close < state.flatTrough) {
            state.flatTrough = in.close;
        }
    }
    if (state.regime == 1) {
        // A bar that has just entered can leave again only through crossExit:
        // the other exits required a bar that began long.
        if (pullbackExit || breakdownExit || crossExit) {
            state.regime = 0;
            state.flatTrough = in.close;
        } else if (in.close > state.longPeak) {
            state.longPeak = in.close;
        }
    }
    return StopLines{static_cast<float>(upper), static_cast<float>(lower)};
}

}  // namespace rarere

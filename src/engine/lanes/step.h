// One bar in every lane: the lane state and steps 2 to 14. Step numbers
// are those of the one-bar-at-a-time pass, which every lane follows for its
// own bar, from bar 64 on: the growing average period, the growing band
// window and the clipped windows of the first bars lie behind every lane.
//
// Written over the lanes' vector types (V names them: F, D, I, L), so that
// every lane count can use it. Compiled under the target pragma of the
// lanes' per-ISA file, so everything here has internal linkage and is
// inlined into its entry point.
#pragma once

#include "engine/carry_fields.h"
#include "engine/lanes/sums.h"
#include "engine/lanes/tiles.h"
#include "simd/vector_lanes.h"
// After the lane type, whose operations it uses.
#include "engine/step_arithmetic.h"

namespace rarere {
namespace {
namespace lanes {

// The carry of one bar in every lane, from the fields of carry_fields.h
// that the next bar reads: floats and integers as lanes, flags as masks of
// all ones, kept sums as KeptSums.
#define RARERE_LANE_Reads(type, name) type name;
#define RARERE_LANE_Sets(type, name)
#define RARERE_LANE_Float(name, next) RARERE_LANE_##next(typename V::F, name)
#define RARERE_LANE_Int32(name, next) RARERE_LANE_##next(typename V::I, name)
#define RARERE_LANE_Flag(name, next) RARERE_LANE_##next(typename V::I, name)
#define RARERE_LANE_Sums(name, run) KeptSums<V> name;
#define RARERE_LANE_FIELD(kind, name, initial, next, path) RARERE_LANE_##kind(name, next)
template <class V>
struct LaneState {
    RARERE_CARRY_FIELDS(RARERE_LANE_FIELD)
    typename V::I inconsistent;  // all ones where the kept sums lost their first bar
};
#undef RARERE_LANE_FIELD
#undef RARERE_LANE_Sums
#undef RARERE_LANE_Flag
#undef RARERE_LANE_Int32
#undef RARERE_LANE_Float
#undef RARERE_LANE_Sets
#undef RARERE_LANE_Reads

// Step 2 for one average from bar 59 on, where the period is 60: the
// sample enters with weight 2/61.
template <class F, class D>
RARERE_LANES_INLINE F FoldIntoAverage(F average, D sample) {
    return NextAverage(average, sample, 59.0, 61.0);
}

// One bar in every lane: steps 2 to 14.
template <class V, class Tiles>
RARERE_LANES_INLINE void Step(LaneState<V>& lane, Tiles& tiles, int t, typename V::I index,
                              const SlidingSums<typename V::D>& band,
                              const SlidingSums<typename V::D>& channel, const AbscissaSums& bandPlan,
                              const AbscissaSums& channelPlan) {
    using F = typename V::F;
    using D = typename V::D;
    using I = typename V::I;
    const int u = kHistory + 1 + t;
    const D x = WideIndex(index);
    const F high = tiles.high[u], close = tiles.close[u];
    const D highD = tiles.highD[u], lowD = tiles.lowD[u], closeD = tiles.closeD[u];
    const F zero = F{} + 0.0f, one = F{} + 1.0f;

    // 2. exponential averages
    lane.emaHigh = FoldIntoAverage(lane.emaHigh, highD);
    lane.emaLow = FoldIntoAverage(lane.emaLow, lowD);
    const F halfRange = HalfRange(lane.emaHigh, lane.emaLow);

    // The three window fits come first: none needs this bar's gaps, flags
    // or regime, and started together their divisions overlap
    // (docs/fast-paths.md, "Four or eight stretches side by side").
    // 3. trend lines: the kept sums hold the window up to the previous bar
    Fold(lane.trendSums, x, lowD, highD);
    const PairFit<D> line = FitFromKept(lane.trendSums, lane.lineWindow, x);
    const I fitted = lane.lineWindow >= 2;
    const F hs = Pick(fitted, Narrow(line.high), close);
    const F ls = Pick(fitted, Narrow(line.low), close);
    const F hsReference = Pick(fitted, lane.lastHS, lane.close1);
    const F lsReference = Pick(fitted, lane.lastLS, lane.close1);

    // 7. channel lines, fitted here: 11 bars from the sums of the tile,
    // fewer from the kept sums; each lane picks its sums, and one fit
    // serves both kinds
    const D low2D = tiles.low2D[u], high2D = tiles.high2D[u];
    Fold(lane.channelSums, x, low2D, high2D);
    const KeptSums<V>& kept = lane.channelSums;
    const auto full = WideMask(lane.channelWindow == kChannel);
    D fullSx, fullSxx;
    AbscissaSumsOf(channelPlan, D{} + kChannel, x - (kChannel - 1), fullSx, fullSxx);
    const D count = Pick(full, D{} + kChannel, WideIndex(lane.channelWindow));
    const D sx = Pick(full, fullSx, kept.sx), sxx = Pick(full, fullSxx, kept.sxx);
    const D channelLow = LineEndValue(count, sx, sxx, Pick(full, channel.syLow, kept.syLow),
                                      Pick(full, channel.sxyLow, kept.sxyLow), x);
    const D channelHigh = LineEndValue(count, sx, sxx, Pick(full, channel.syHigh, kept.syHigh),
                                       Pick(full, channel.sxyHigh, kept.sxyHigh), x);
    // 11. bands, fitted here
    const PairFit<D> bandFit = FitFromSliding(band, bandPlan, kBand, x);

    // 4. trend-line gaps
    lane.hsGap = NextGap(close, hsReference, lane.hsGap);
    lane.lsGap = NextGap(lsReference, close, lane.lsGap);

    // 5. S1 flag and the next trend-line window
    lane.s1Flag = Crossing(lane.s1Flag, lane.hsGap, lane.prevHsGap, lane.lsGap, lane.prevLsGap);
    const I lineLast = MarkRun(lane.s1Flag, lane.s1LastOn, lane.s1LastOff, index);
    lane.lineWindow = Pick(lineLast >= -1, index - lineLast + 1, I{} + 1);
    FollowRun(lane.trendSums, lane.inconsistent, lineLast, index, x, lowD, highD);

    // 7. channel lines from the fit above. A single bar fits no line: 0.0,
    // as FitEndValue gives.
    const I fitsChannel = lane.channelWindow >= 2;
    const F lls = Pick(fitsChannel, Narrow(channelLow), zero);
    const F hhs = Pick(fitsChannel, Narrow(channelHigh), zero);

    // 8. and 9. previous channel values and the channel gaps
    const F prevHHS = lane.lastHHS, prevLLS = lane.lastLLS;
    lane.hhsGap = NextGap(close, prevHHS, lane.hhsGap);
    lane.llsGap = NextGap(prevLLS, close, lane.llsGap);

    // 10. P0 flag and the next channel window, from the regime the previous bar left
    lane.p0Flag = Crossing(lane.p0Flag, lane.hhsGap, lane.prevHhsGap, lane.llsGap, lane.prevLlsGap);
    const I regimeLast = MarkRun(lane.regime, lane.regimeLastLong, lane.regimeLastFlat, index);
    const I run = Pick(regimeLast >= -1, index - regimeLast, I{});
    lane.channelWindow = Pick(run <= kChannel - 1, run + 1, I{} + kChannel);
    FollowRun(lane.channelSums, lane.inconsistent, regimeLast, index, x, low2D, high2D);

    // 11. bands: the offset added to the fit
    F us, ds;
    BandLines(Narrow(bandFit.high), Narrow(bandFit.low), halfRange, us, ds);

    // 12. previous band values
    const F prevUS = lane.lastUS, prevDS = lane.lastDS;

    // 13. regime step: conditions, stop lines, transition
    const RegimeLaneInputs<F, D> in{close,
                                    closeD,
                                    lane.close1,
                                    lane.close2,
                                    lane.lastHigh,
                                    halfRange,
                                    us,
                                    ds,
                                    hhs,
                                    lls,
                                    prevUS,
                                    prevDS,
                                    prevHHS,
                                    prevLLS,
                                    lane.hhsGap,
                                    lane.prevHhsGap,
                                    lane.llsGap,
                                    lane.prevLlsGap};
    const StopLanes<F> stops = RegimeStepLanes(lane.regime, lane.longPeak, lane.flatTrough, in);

    // 14. end of bar
    tiles.out[rowHS][t] = hs;
    tiles.out[rowLS][t] = ls;
    tiles.out[rowHsRef][t] = hsReference;
    tiles.out[rowLsRef][t] = lsReference;
    tiles.out[rowS1][t] = Pick(lane.s1Flag, one, zero);
    tiles.out[rowLLS][t] = lls;
    tiles.out[rowHHS][t] = hhs;
    tiles.out[rowUS][t] = us;
    tiles.out[rowDS][t] = ds;
    tiles.out[rowUPP][t] = stops.upper;
    tiles.out[rowUDD][t] = stops.lower;
    tiles.out[rowP0][t] = Pick(lane.p0Flag, one, zero);
    tiles.out[rowP1][t] = Pick(lane.regime, one, zero);
    CarryToNextBar(lane, lane, hs, ls, hhs, lls, us, ds, high, close);
}

}  // namespace lanes
}  // namespace
}  // namespace rarere

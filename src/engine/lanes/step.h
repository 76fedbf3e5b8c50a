// One bar in every lane: steps 2 to 14 of steps.h, with the lanes' own
// window fits. Every lane follows the one-bar-at-a-time pass for its own
// bar, from bar 64 on (from bar 32 with kGrowingPeriod): the growing band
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
// After the lane type, whose operations they use.
#include "engine/step_arithmetic.h"
#include "engine/steps.h"

namespace rarere {
namespace {
namespace lanes {

// The carry of one bar in every lane, with the lanes' kept sums.
template <class V>
using LaneState = StepState<V, KeptSums<V>>;

// Step 2's weights from bar 59 on, where the period is 60: the sample
// enters with weight 2/61.
constexpr double kFullPeriodWeightOld = 59.0, kFullPeriodDivisor = 61.0;

template <class F, class D>
RARERE_LANES_INLINE F FoldIntoAverage(F average, D sample) {
    return NextAverage(average, sample, kFullPeriodWeightOld, kFullPeriodDivisor);
}

// Step 2 at the lanes' bars x: with kGrowingPeriod the weights of each
// lane's own period, which grows with the bar up to kEmaPeriodLimit (bar
// x's is x + 1), as the one-bar pass takes them; returns halfRange.
template <bool kGrowingPeriod, class S, class D>
RARERE_LANES_INLINE auto LaneAverages(S& lane, D highD, D lowD, D x) {
    if constexpr (kGrowingPeriod) {
        const D period = Pick(x < D{} + (kEmaPeriodLimit - 1), x + 1.0, D{} + kEmaPeriodLimit);
        return Averages(lane, highD, lowD, period - 1.0, period + 1.0);
    } else {
        return Averages(lane, highD, lowD, kFullPeriodWeightOld, kFullPeriodDivisor);
    }
}

// One bar in every lane: steps 2 to 14, in the order of steps.h.
template <bool kGrowingPeriod, class V, class Tiles>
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
    const D low2D = tiles.low2D[u], high2D = tiles.high2D[u];
    BarLines<F> b;

    // 2. exponential averages, from bar 59 on with the period-60 weights
    // (before it with each lane's own, where kGrowingPeriod)
    const F halfRange = LaneAverages<kGrowingPeriod>(lane, highD, lowD, x);
    // 3. trend lines: the kept sums hold the window up to the previous bar
    Fold(lane.trendSums, x, lowD, highD);
    const PairFit<D> line = FitFromKept(lane.trendSums, lane.lineWindow, x);
    TrendLines(lane, lane.lineWindow >= 2, Narrow(line.high), Narrow(line.low), close, lane.close1, b);
    // 7. channel fit: 11 bars from the sums of the tile, fewer from the
    // kept sums; each lane picks its sums, and one fit serves both kinds
    Fold(lane.channelSums, x, low2D, high2D);
    const KeptSums<V>& kept = lane.channelSums;
    const auto full = WideMask(lane.channelWindow == kChannel);
    D fullSx, fullSpread;
    AbscissaSpreadOf(channelPlan, D{} + kChannel, x - (kChannel - 1), fullSx, fullSpread);
    // The window's length: kChannel itself where the window is full.
    const D count = WideIndex(lane.channelWindow);
    const D sx = Pick(full, fullSx, kept.sx);
    const D spread = Pick(full, fullSpread, count * kept.sxx - kept.sx * kept.sx);
    const D channelLow = LineEndValueOver(count, sx, spread, Pick(full, channel.syLow, kept.syLow),
                                          Pick(full, channel.sxyLow, kept.sxyLow), x);
    const D channelHigh = LineEndValueOver(count, sx, spread, Pick(full, channel.syHigh, kept.syHigh),
                                           Pick(full, channel.sxyHigh, kept.sxyHigh), x);
    const I fitsChannel = lane.channelWindow >= 2;
    // 11. band fit, from the tile's sums
    const PairFit<D> bandFit = FitFromSliding(band, bandPlan, kBand, x);

    // 4. trend-line gaps
    TrendGaps(lane, close, b);
    // 5. S1 flag and the next trend-line window, whose kept sums follow
    const I lineLast = S1Flag(lane, index);
    lane.lineWindow = Pick(lineLast >= -1, index - lineLast + 1, I{} + 1);
    FollowRun(lane.trendSums, lane.inconsistent, lineLast, index, x, lowD, highD);
    // 6. two-bar extremes: in the tile's inputs (FillInputs)
    // 7. channel lines from the fit; a single bar fits no line: 0.0, as
    // FitEndValue gives
    b.lls = Pick(fitsChannel, Narrow(channelLow), F{} + 0.0f);
    b.hhs = Pick(fitsChannel, Narrow(channelHigh), F{} + 0.0f);
    // 8. and 9. previous channel values and the channel gaps
    const F prevHHS = lane.lastHHS, prevLLS = lane.lastLLS;
    ChannelGaps(lane, close, prevHHS, prevLLS);
    // 10. P0 flag and the next channel window, whose kept sums follow
    const I regimeLast = P0Flag(lane, index);
    FollowRun(lane.channelSums, lane.inconsistent, regimeLast, index, x, low2D, high2D);
    // 11. bands: the offset added to the fit
    BandLines(Narrow(bandFit.high), Narrow(bandFit.low), halfRange, b.us, b.ds);
    // 12. previous band values
    const F prevUS = lane.lastUS, prevDS = lane.lastDS;
    // 13. regime step: conditions, stop lines, transition
    const StopLanes<F> stops = Regime(lane, close, closeD, halfRange, b, prevUS, prevDS, prevHHS, prevLLS);
    // 14. end of bar
    EndOfBar(lane, tiles.out, t, b, stops, high, close);
}

// Bar t of a tile in every lane: the band and channel sums, slid on from
// the tile's previous bar where the tile's values are exact (begun afresh
// at its first bar, or at every bar where they are not), then the step.
template <bool kGrowingPeriod = false, class V, class Tiles>
RARERE_LANES_INLINE void StepTileBar(LaneState<V>& lane, Tiles& tiles, int t, typename V::I index, bool exact,
                                     SlidingSums<typename V::D>& band, SlidingSums<typename V::D>& channel,
                                     const AbscissaSums& bandPlan, const AbscissaSums& channelPlan) {
    const int u = kHistory + 1 + t;
    const typename V::D x = WideIndex(index);
    if (!exact || t == 0) {
        band = FreshSums(tiles.lowD, tiles.highD, u, kBand, x);
        channel = FreshSums(tiles.low2D, tiles.high2D, u, kChannel, x);
    } else {
        Slide(band, tiles.lowD, tiles.highD, u, kBand, x);
        Slide(channel, tiles.low2D, tiles.high2D, u, kChannel, x);
    }
    Step<kGrowingPeriod>(lane, tiles, t, index, band, channel, bandPlan, channelPlan);
}

}  // namespace lanes
}  // namespace
}  // namespace rarere

// One bar in every lane: the lane state and steps 2 to 14. Step numbers
// are those of the one-bar-at-a-time pass, which every lane follows for its
// own bar, from bar 64 on: the growing average period, the growing band
// window and the clipped windows of the first bars lie behind every lane.
//
// Written over the vector lanes V of the kernel (simd/vector_lanes.h), and
// compiled under the target pragma of each lanes_*.cpp, so everything here
// has internal linkage and is inlined into that file's one entry point.
#pragma once

#include "engine/lanes/sums.h"
#include "engine/lanes/tiles.h"
#include "simd/vector_lanes.h"

namespace rarere {
namespace {
namespace lanes {

template <class V>
struct LaneState {
    using F = typename V::F;
    using I = typename V::I;
    F emaHigh, emaLow;
    F hsGap, lsGap, prevHsGap, prevLsGap, hhsGap, llsGap, prevHhsGap, prevLlsGap;
    I s1, s1LastOn, s1LastOff, lineWindow;  // s1 and the masks below: all ones when on
    I p0, regime, regimeLastLong, regimeLastFlat, channelWindow;
    F longPeak, flatTrough;
    F lastHS, lastLS, lastHHS, lastLLS, lastUS, lastDS, lastHigh, close1, close2;
    KeptSums<V> trend, channel;
    I inconsistent;
};

// The gap step: the difference a - b of two floats, formed in double and
// rounded to float, where it is not 0, the old gap where it is. The float
// subtraction gives the same bits with no conversions: a double holds more
// than twice a float's 24 bits plus two, so rounding the exact difference
// first to double and then to float lands where rounding it once to float
// does; where the difference is below the smallest normal float it is exact
// in both. It is 0 exactly where the double one is, and a NaN operand comes
// through with its payload either way.
template <class F>
RARERE_LANES_INLINE F NextGap(F a, F b, F gap) {
    const F d = a - b;
    return Pick(d != F{}, d, gap);
}

// a > b ? a : b and a < b ? a : b on floats. A comparison or a choice
// between two floats gives the same as between their doubles, so the
// regime step makes these in single precision wherever both sides are
// floats.
template <class F>
RARERE_LANES_INLINE F GreaterF(F a, F b) { return Pick(a > b, a, b); }
template <class F>
RARERE_LANES_INLINE F SmallerF(F a, F b) { return Pick(a < b, a, b); }

// A crossing flag: it comes on where the upper gap has just turned from
// negative to positive, and goes off where the lower gap has, also in the
// bar it came on.
template <class I, class F>
RARERE_LANES_INLINE I Crossing(I flag, F upper, F previousUpper, F lower, F previousLower) {
    const F zero{};
    flag |= (upper > zero) & (previousUpper < zero);
    return flag & ~((lower > zero) & (previousLower < zero));
}

// Marks the bar as the last one on or off, and returns the last bar in the
// other state: the bar before the current run began.
template <class I>
RARERE_LANES_INLINE I MarkRun(I on, I& lastOn, I& lastOff, I index) {
    lastOff = Pick(on, lastOff, index);
    lastOn = Pick(on, index, lastOn);
    return Pick(on, lastOff, lastOn);
}

// Step 2 for one average from bar 59 on, where the period is 60: the
// sample enters with weight 2/61.
template <class F, class D>
RARERE_LANES_INLINE F FoldIntoAverage(F average, D sample) {
    return Narrow((Wide(average) * 59.0 + 2.0 * sample) / 61.0);
}

// One bar in every lane: steps 2 to 14.
template <class V>
RARERE_LANES_INLINE void Step(LaneState<V>& lane, Tiles<V>& tiles, int t, typename V::I index,
                              const SlidingSums<typename V::D>& band, const SlidingSums<typename V::D>& channel,
                              const AbscissaSums& bandPlan, const AbscissaSums& channelPlan) {
    using F = typename V::F;
    using D = typename V::D;
    using I = typename V::I;
    using L = typename V::L;
    const int u = kHistory + 1 + t;
    const D x = WideIndex(index);
    const F high = tiles.high[u], close = tiles.close[u];
    const D highD = tiles.highD[u], lowD = tiles.lowD[u], closeD = tiles.closeD[u];
    const F zero = V::SplatF(0.0f), one = V::SplatF(1.0f);

    // 2. exponential averages
    lane.emaHigh = FoldIntoAverage(lane.emaHigh, highD);
    lane.emaLow = FoldIntoAverage(lane.emaLow, lowD);
    const F halfRange = Narrow((Wide(lane.emaHigh) - Wide(lane.emaLow)) * V::Splat(0.5));

    // The three window fits come first. None needs this bar's gaps, flags
    // or regime (their windows were set by the previous bar), and started
    // together their divisions overlap rather than each one holding up the
    // steps behind it: the processor looks only a fraction of a step ahead.
    // 3. trend lines: the kept sums hold the window up to the previous bar
    Fold(lane.trend, x, lowD, highD);
    const auto line = FitFromKept(lane.trend, lane.lineWindow, x);
    const I fitted = lane.lineWindow >= 2;
    const F hs = Pick(fitted, Narrow(line.high), close);
    const F ls = Pick(fitted, Narrow(line.low), close);
    const F hsReference = Pick(fitted, lane.lastHS, lane.close1);
    const F lsReference = Pick(fitted, lane.lastLS, lane.close1);

    // 7. channel lines, fitted here: 11 bars from the sums of the tile,
    // fewer from the kept sums; each lane picks its sums, and one fit
    // serves both kinds
    const D low2D = tiles.low2D[u], high2D = tiles.high2D[u];
    Fold(lane.channel, x, low2D, high2D);
    const L full = WideMask(lane.channelWindow == kChannel);
    D fullSx, fullSxx;
    AbscissaSumsOf(channelPlan, V::Splat(kChannel), x - V::Splat(kChannel - 1), fullSx, fullSxx);
    const D count = Pick(full, V::Splat(kChannel), WideIndex(lane.channelWindow));
    const D sx = Pick(full, fullSx, lane.channel.sx), sxx = Pick(full, fullSxx, lane.channel.sxx);
    const D channelLow = EndValue(count, sx, sxx, Pick(full, channel.syLow, lane.channel.syLow),
                                   Pick(full, channel.sxyLow, lane.channel.sxyLow), x);
    const D channelHigh = EndValue(count, sx, sxx, Pick(full, channel.syHigh, lane.channel.syHigh),
                                    Pick(full, channel.sxyHigh, lane.channel.sxyHigh), x);
    // 11. bands, fitted here
    const auto bandFit = FitFromSliding(band, bandPlan, kBand, x);

    // 4. trend-line gaps
    lane.hsGap = NextGap(close, hsReference, lane.hsGap);
    lane.lsGap = NextGap(lsReference, close, lane.lsGap);

    // 5. S1 flag and the next trend-line window
    lane.s1 = Crossing(lane.s1, lane.hsGap, lane.prevHsGap, lane.lsGap, lane.prevLsGap);
    const I lineLast = MarkRun(lane.s1, lane.s1LastOn, lane.s1LastOff, index);
    lane.lineWindow = Pick(lineLast >= -1, index - lineLast + 1, V::SplatI(1));
    FollowRun(lane.trend, lane.inconsistent, lineLast, index, x, lowD, highD);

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
    lane.p0 = Crossing(lane.p0, lane.hhsGap, lane.prevHhsGap, lane.llsGap, lane.prevLlsGap);
    const I regimeLast = MarkRun(lane.regime, lane.regimeLastLong, lane.regimeLastFlat, index);
    const I run = Pick(regimeLast >= -1, index - regimeLast, V::SplatI(0));
    lane.channelWindow = Pick(run <= kChannel - 1, run + 1, V::SplatI(kChannel));
    FollowRun(lane.channel, lane.inconsistent, regimeLast, index, x, low2D, high2D);

    // 11. bands: the offset added to the fit
    const D bandOffset = V::Splat(2.0) * Wide(halfRange);
    const F us = Narrow(Wide(Narrow(bandFit.high)) + bandOffset);
    const F ds = Narrow(Wide(Narrow(bandFit.low)) - bandOffset);

    // 12. previous band values
    const F prevUS = lane.lastUS, prevDS = lane.lastDS;

    // 13. regime step: conditions, stop lines, transition
    const I isLong = lane.regime, isFlat = ~lane.regime;
    const D stopDistance = V::Splat(5.0) * Wide(halfRange);
    const D troughLevel = Wide(lane.flatTrough) + stopDistance;
    const D peakLevel = Wide(lane.longPeak) - stopDistance;
    const I troughSet = lane.flatTrough > zero, peakSet = lane.longPeak > zero;
    const I reboundEntry = isFlat & troughSet & NarrowMask(closeD > troughLevel);
    const I breakoutEntry = isFlat & (close > GreaterF(prevUS, prevHHS));
    const I crossEntry = (prevLLS < prevDS) & (lane.hhsGap > zero) & (lane.prevHhsGap < zero) & (close > lane.lastHigh) &
                          (close > lane.close2);
    const I pullbackExit = isLong & peakSet & NarrowMask(closeD < peakLevel);
    const I breakdownExit = isLong & (close < SmallerF(prevDS, prevLLS));
    const I crossExit = (prevHHS > prevUS) & (lane.llsGap > zero) & (lane.prevLlsGap < zero) & (close < lane.close1) &
                         (close < lane.close2);

    const D hundredfold = closeD * V::Splat(100.0), tenth = closeD * V::Splat(0.1);
    const D troughCap = Pick(WideMask(troughSet), troughLevel, hundredfold);
    const D channelCap = Pick(WideMask(lls < ds), Wide(GreaterF(GreaterF(hhs, lane.lastHigh), lane.close2)), hundredfold);
    const D upper = Smaller(Smaller(Wide(us), troughCap), channelCap);
    const D peakFloor = Pick(WideMask(peakSet), peakLevel, tenth);
    const D channelFloor = Pick(WideMask(hhs > us), Wide(SmallerF(SmallerF(lls, lane.close1), lane.close2)), tenth);
    const D lower = Greater(Greater(Wide(ds), peakFloor), channelFloor);

    const I enter = isFlat & (reboundEntry | breakoutEntry | crossEntry);
    const I lowerTrough = isFlat & ~enter & (close < lane.flatTrough);
    lane.longPeak = Pick(enter, close, lane.longPeak);
    lane.flatTrough = Pick(lowerTrough, close, lane.flatTrough);
    const I longNow = isLong | enter;
    // A bar that has just entered can leave only through crossExit: the
    // other exits needed a bar that began long.
    const I leave = longNow & (pullbackExit | breakdownExit | crossExit);
    const I raisePeak = longNow & ~leave & (close > lane.longPeak);
    lane.flatTrough = Pick(leave, close, lane.flatTrough);
    lane.longPeak = Pick(raisePeak, close, lane.longPeak);
    lane.regime = longNow & ~leave;

    // 14. end of bar
    tiles.out[outHS][t] = hs;
    tiles.out[outLS][t] = ls;
    tiles.out[outHsRef][t] = hsReference;
    tiles.out[outLsRef][t] = lsReference;
    tiles.out[outS1][t] = Pick(lane.s1, one, zero);
    tiles.out[outLLS][t] = lls;
    tiles.out[outHHS][t] = hhs;
    tiles.out[outUS][t] = us;
    tiles.out[outDS][t] = ds;
    tiles.out[outUPP][t] = Narrow(upper);
    tiles.out[outUDD][t] = Narrow(lower);
    tiles.out[outP0][t] = Pick(lane.p0, one, zero);
    tiles.out[outP1][t] = Pick(lane.regime, one, zero);
    lane.prevHsGap = lane.hsGap;
    lane.prevLsGap = lane.lsGap;
    lane.prevHhsGap = lane.hhsGap;
    lane.prevLlsGap = lane.llsGap;
    lane.lastHS = hs;
    lane.lastLS = ls;
    lane.lastHHS = hhs;
    lane.lastLLS = lls;
    lane.lastUS = us;
    lane.lastDS = ds;
    lane.lastHigh = high;
    lane.close2 = lane.close1;
    lane.close1 = close;
}

}  // namespace lanes
}  // namespace
}  // namespace rarere

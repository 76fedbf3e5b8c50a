// Carries into and out of the lanes: a lane's state from an EngineCarry and
// back, with the kept sums taken over or folded afresh.
//
// Written over the vector lanes V of the kernel (simd/vector_lanes.h), and
// compiled under the target pragma of each lanes_*.cpp, so everything here
// has internal linkage and is inlined into that file's one entry point.
#pragma once

#include <cstdint>
#include <emmintrin.h>

#include "engine/carry.h"
#include "engine/lanes/step.h"
#include "host/series_store.h"

namespace rarere {
namespace {
namespace lanes {

// Sums kept from `first` up to bar - 1, folded afresh from the series.
template <class V>
void FoldKept(KeptSums<V>& k, int j, const float* low, const float* high, std::int32_t first, std::int32_t bar) {
    double sx = 0.0, sxx = 0.0, syl = 0.0, syh = 0.0, sxyl = 0.0, sxyh = 0.0;
    for (std::int32_t b = first; b < bar; ++b) {
        const double x = b, yl = low[b], yh = high[b];
        sx += x;
        syl += yl;
        syh += yh;
        sxyl += yl * x;
        sxyh += yh * x;
        sxx += x * x;
    }
    k.first[j] = first;
    k.sx[j] = sx;
    k.sxx[j] = sxx;
    k.syLow[j] = syl;
    k.syHigh[j] = syh;
    k.sxyLow[j] = sxyl;
    k.sxyHigh[j] = sxyh;
}

// Lane j's kept sums from a carry's: its own when they reach bar - 1 from the
// next window's first bar, folded afresh otherwise.
template <class V>
void KeptFromCarry(KeptSums<V>& k, int j, const PairWindowSums& sums, std::int32_t last, const float* low,
                   const float* high, std::int32_t bar) {
    if (last < -1) {
        FoldKept(k, j, low, high, bar, bar);  // none: zero sums
        k.first[j] = -1;
        return;
    }
    const std::int32_t first = last + 1;
    if (sums.first == first && sums.last == bar - 1) {
        double sx[2], sxx[2], sy[2], sxy[2];
        _mm_storeu_pd(sx, sums.sx);
        _mm_storeu_pd(sxx, sums.sxx);
        _mm_storeu_pd(sy, sums.sy);
        _mm_storeu_pd(sxy, sums.sxy);
        k.first[j] = first;
        k.sx[j] = sx[0];
        k.sxx[j] = sxx[0];
        k.syLow[j] = sy[0];
        k.syHigh[j] = sy[1];
        k.sxyLow[j] = sxy[0];
        k.sxyHigh[j] = sxy[1];
        return;
    }
    FoldKept(k, j, low, high, first, bar);
}

template <class V>
PairWindowSums CarryFromKept(const KeptSums<V>& k, int j, std::int32_t bar) {
    PairWindowSums sums;
    sums.first = k.first[j];
    sums.last = bar - 1;
    sums.sx = _mm_set1_pd(k.sx[j]);
    sums.sxx = _mm_set1_pd(k.sxx[j]);
    sums.sy = _mm_set_pd(k.syHigh[j], k.syLow[j]);
    sums.sxy = _mm_set_pd(k.sxyHigh[j], k.sxyLow[j]);
    return sums;
}

std::int32_t Mask(bool on) { return on ? -1 : 0; }

template <class V>
void LaneFromCarry(LaneState<V>& lane, int j, const EngineCarry& c, float* const* series, std::int32_t bar) {
    const PassState& st = c.st;
    lane.emaHigh[j] = st.emaHigh;
    lane.emaLow[j] = st.emaLow;
    lane.hsGap[j] = st.hsGap;
    lane.lsGap[j] = st.lsGap;
    lane.prevHsGap[j] = st.prevHsGap;
    lane.prevLsGap[j] = st.prevLsGap;
    lane.hhsGap[j] = st.hhsGap;
    lane.llsGap[j] = st.llsGap;
    lane.prevHhsGap[j] = st.prevHhsGap;
    lane.prevLlsGap[j] = st.prevLlsGap;
    lane.s1[j] = Mask(st.s1Flag == 1);
    lane.s1LastOn[j] = st.s1LastOn;
    lane.s1LastOff[j] = st.s1LastOff;
    lane.lineWindow[j] = st.lineWindow;
    lane.p0[j] = Mask(st.p0Flag == 1);
    lane.regime[j] = Mask(st.regime.regime == 1);
    lane.regimeLastLong[j] = st.regimeLastLong;
    lane.regimeLastFlat[j] = st.regimeLastFlat;
    lane.channelWindow[j] = st.channelWindow;
    lane.longPeak[j] = st.regime.longPeak;
    lane.flatTrough[j] = st.regime.flatTrough;
    lane.lastHS[j] = c.lastHS;
    lane.lastLS[j] = c.lastLS;
    lane.lastHHS[j] = c.lastHHS;
    lane.lastLLS[j] = c.lastLLS;
    lane.lastUS[j] = c.lastUS;
    lane.lastDS[j] = c.lastDS;
    lane.lastHigh[j] = c.lastHigh;
    lane.close1[j] = c.close1;
    lane.close2[j] = c.close2;
    const std::int32_t lineLast = st.s1Flag == 1 ? st.s1LastOff : st.s1LastOn;
    KeptFromCarry(lane.trend, j, c.trendSums, lineLast, series[lowCopy], series[highCopy], bar);
    // The channel window of this bar was set by the bar before from the
    // regime that bar began with, which its own regime step may have changed
    // since: the last-bar index it marked is the one that holds bar - 1.
    const std::int32_t regimeLast = st.regimeLastLong == bar - 1 ? st.regimeLastFlat : st.regimeLastLong;
    KeptFromCarry(lane.channel, j, c.channelSums, regimeLast, series[low2], series[high2], bar);
    lane.inconsistent[j] = 0;
}

template <class V>
EngineCarry CarryFromLane(const LaneState<V>& lane, int j, std::int32_t bar) {
    EngineCarry c = InitialCarry();
    PassState& st = c.st;
    st.emaHigh = lane.emaHigh[j];
    st.emaLow = lane.emaLow[j];
    st.hsGap = lane.hsGap[j];
    st.lsGap = lane.lsGap[j];
    st.prevHsGap = lane.prevHsGap[j];
    st.prevLsGap = lane.prevLsGap[j];
    st.hhsGap = lane.hhsGap[j];
    st.llsGap = lane.llsGap[j];
    st.prevHhsGap = lane.prevHhsGap[j];
    st.prevLlsGap = lane.prevLlsGap[j];
    st.s1Flag = lane.s1[j] != 0 ? 1 : 0;
    st.s1LastOn = lane.s1LastOn[j];
    st.s1LastOff = lane.s1LastOff[j];
    st.lineWindow = lane.lineWindow[j];
    st.p0Flag = lane.p0[j] != 0 ? 1 : 0;
    st.regime.regime = lane.regime[j] != 0 ? 1 : 0;
    st.regimeLastLong = lane.regimeLastLong[j];
    st.regimeLastFlat = lane.regimeLastFlat[j];
    st.channelWindow = lane.channelWindow[j];
    st.regime.longPeak = lane.longPeak[j];
    st.regime.flatTrough = lane.flatTrough[j];
    st.prevHHS = lane.lastHHS[j];
    st.prevLLS = lane.lastLLS[j];
    st.prevUS = lane.lastUS[j];
    st.prevDS = lane.lastDS[j];
    c.trendSums = CarryFromKept(lane.trend, j, bar);
    c.channelSums = CarryFromKept(lane.channel, j, bar);
    c.lastHS = lane.lastHS[j];
    c.lastLS = lane.lastLS[j];
    c.lastHHS = lane.lastHHS[j];
    c.lastLLS = lane.lastLLS[j];
    c.lastUS = lane.lastUS[j];
    c.lastDS = lane.lastDS[j];
    c.lastHigh = lane.lastHigh[j];
    c.close1 = lane.close1[j];
    c.close2 = lane.close2[j];
    return c;
}

}  // namespace lanes
}  // namespace
}  // namespace rarere

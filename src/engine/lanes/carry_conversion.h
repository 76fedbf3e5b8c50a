// Carries into and out of the lanes: a lane's state from an EngineCarry and
// back, field by field as carry_fields.h lists them, with the kept sums
// taken over or folded afresh.
//
// Written over the lanes' vector types (V); compiled under the target
// pragma of the lanes' per-ISA file, so everything here has internal
// linkage and is inlined into its entry point.
#pragma once

#include <cstdint>
#include <emmintrin.h>

#include "engine/carry.h"
#include "engine/carry_fields.h"
#include "engine/lanes/step.h"
#include "engine/store.h"

namespace rarere {
namespace {
namespace lanes {

// Sums kept from `first` up to bar - 1, folded afresh from the series.
template <class V>
void FoldKept(KeptSums<V>& k, int j, const float* low, const float* high, std::int32_t first,
              std::int32_t bar) {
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

// Lane j's kept sums of the run `Run` from a carry's: its own when they
// reach bar - 1 from the next window's first bar, folded afresh otherwise.
template <class Run, class V>
void KeptFromCarry(KeptSums<V>& k, int j, const PairWindowSums& sums, const PassState& st,
                   float* const* series, std::int32_t bar) {
    const std::int32_t last = Run::RunLast(st, bar);
    const float* const low = series[Run::kLow];
    const float* const high = series[Run::kHigh];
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

// Lane j of `lane` from the carry of bar `bar`. The series are read only
// where the carry's kept sums do not serve and are folded afresh.
template <class V>
void LaneFromCarry(LaneState<V>& lane, int j, const EngineCarry& c, float* const* series, std::int32_t bar) {
#define RARERE_INTO_Reads(name, path, value) lane.name[j] = value;
#define RARERE_INTO_Sets(name, path, value)
#define RARERE_INTO_Float(name, next, path) RARERE_INTO_##next(name, path, c.path name)
#define RARERE_INTO_Int32(name, next, path) RARERE_INTO_##next(name, path, c.path name)
#define RARERE_INTO_Flag(name, next, path) RARERE_INTO_##next(name, path, c.path name == 1 ? -1 : 0)
#define RARERE_INTO_Sums(name, run, path) KeptFromCarry<run>(lane.name, j, c.path name, c.st, series, bar);
#define RARERE_INTO_FIELD(kind, name, initial, next, path) RARERE_INTO_##kind(name, next, path)
    RARERE_CARRY_FIELDS(RARERE_INTO_FIELD)
#undef RARERE_INTO_FIELD
#undef RARERE_INTO_Sums
#undef RARERE_INTO_Flag
#undef RARERE_INTO_Int32
#undef RARERE_INTO_Float
#undef RARERE_INTO_Sets
#undef RARERE_INTO_Reads
    lane.inconsistent[j] = 0;
}

// The carry of bar `bar` from lane j; what the next bar sets before it
// reads it keeps its initial value.
template <class V>
EngineCarry CarryFromLane(const LaneState<V>& lane, int j, std::int32_t bar) {
    EngineCarry c = InitialCarry();
#define RARERE_OUT_Reads(name, path, value) c.path name = value;
#define RARERE_OUT_Sets(name, path, value)
#define RARERE_OUT_Float(name, next, path) RARERE_OUT_##next(name, path, lane.name[j])
#define RARERE_OUT_Int32(name, next, path) RARERE_OUT_##next(name, path, lane.name[j])
#define RARERE_OUT_Flag(name, next, path) RARERE_OUT_##next(name, path, lane.name[j] != 0 ? 1 : 0)
#define RARERE_OUT_Sums(name, run, path) c.path name = CarryFromKept(lane.name, j, bar);
#define RARERE_OUT_FIELD(kind, name, initial, next, path) RARERE_OUT_##kind(name, next, path)
    RARERE_CARRY_FIELDS(RARERE_OUT_FIELD)
#undef RARERE_OUT_FIELD
#undef RARERE_OUT_Sums
#undef RARERE_OUT_Flag
#undef RARERE_OUT_Int32
#undef RARERE_OUT_Float
#undef RARERE_OUT_Sets
#undef RARERE_OUT_Reads
    return c;
}

}  // namespace lanes
}  // namespace
}  // namespace rarere

// The lanes' window sums: the sums kept from the first bar of a run, the
// sums slid along a tile, and the end values of the fits made from them.
//
// Compiled for AVX2 under the target pragma of lanes_avx2.cpp, so everything
// here has internal linkage and is inlined into that file's one entry point.
#pragma once

#include "math/abscissa_sums.h"
#include "simd/lanes_avx2.h"

namespace rarere {
namespace {
namespace lanes {

// A window's sums, with the bar they start at; sx and sxx equal for both series.
struct KeptSums {
    I4 first;  // -1 in a lane that keeps no sums
    D4 sx, sxx, syLow, syHigh, sxyLow, sxyHigh;
};

// The end values of one window fit for both series of a pair.
struct PairFit {
    D4 low, high;  // end values before rounding to float
};

RARERE_LANES_INLINE D4 EndValue(D4 count, D4 sx, D4 sxx, D4 sy, D4 sxy, D4 last) {
    const D4 slope = (count * sxy - sy * sx) / (count * sxx - sx * sx);
    const D4 intercept = (sy - slope * sx) / count;
    return last * Wide(Narrow(slope)) + Wide(Narrow(intercept));
}

// Sx and Sxx of windows of n bars starting at `first`, in the closed form of
// PlanAbscissaSums (the caller has found it exact for every window).
RARERE_LANES_INLINE void AbscissaSumsOf(const AbscissaSums& plan, D4 count, D4 first, D4& sx, D4& sxx) {
    sx = count * first + Splat(plan.half);
    sxx = (count * (first * first) + first * Splat(plan.pairs)) + Splat(plan.cubes);
}

// Folds bar x with samples (low, high) into kept sums, as FoldIn does.
RARERE_LANES_INLINE void Fold(KeptSums& k, D4 x, D4 low, D4 high) {
    k.sx += x;
    k.syLow += low;
    k.syHigh += high;
    k.sxyLow += low * x;
    k.sxyHigh += high * x;
    k.sxx += x * x;
}

// Where `restart`, the sums start again with bar x alone, from zero sums.
RARERE_LANES_INLINE void Restart(KeptSums& k, I4 restart, D4 x, D4 low, D4 high) {
    KeptSums fresh{k.first, Splat(0.0), Splat(0.0), Splat(0.0), Splat(0.0), Splat(0.0), Splat(0.0)};
    Fold(fresh, x, low, high);
    const L4 m = WideMask(restart);
    k.sx = Pick(m, fresh.sx, k.sx);
    k.sxx = Pick(m, fresh.sxx, k.sxx);
    k.syLow = Pick(m, fresh.syLow, k.syLow);
    k.syHigh = Pick(m, fresh.syHigh, k.syHigh);
    k.sxyLow = Pick(m, fresh.sxyLow, k.sxyLow);
    k.sxyHigh = Pick(m, fresh.sxyHigh, k.sxyHigh);
}

// After a bar's flag or regime step: the next window starts at last + 1
// when last >= -1 (the first bar of the current run), and then the kept
// sums must start there. Within a run the first bar stays; when a run
// begins at bar i its window begins at bar i too, so the sums restart with
// bar i alone. A lane whose sums would have to restart anywhere else has
// taken an impossible carry; it is marked.
RARERE_LANES_INLINE void FollowRun(KeptSums& k, I4& inconsistent, I4 last, I4 index, D4 x, D4 low, D4 high) {
    const I4 next = Pick(last >= -1, last + 1, k.first);
    const I4 restart = next != k.first;
    inconsistent |= restart & (next != index);
    Restart(k, restart, x, low, high);
    k.first = next;
}

// The 30-bar and 11-bar sums of one tile step, slid or summed afresh.
struct SlidingSums {
    D4 syLow, syHigh, sxyLow, sxyHigh;
};

// Afresh, oldest bar first, like FitEndValue: rows row - n + 1 ... row.
RARERE_LANES_INLINE SlidingSums FreshSums(const D4* low, const D4* high, int row, int n, D4 x) {
    SlidingSums sums{Splat(0.0), Splat(0.0), Splat(0.0), Splat(0.0)};
    for (int k = 0; k < n; ++k) {
        const D4 xk = x - Splat(static_cast<double>(n - 1 - k));
        const D4 yl = low[row - n + 1 + k], yh = high[row - n + 1 + k];
        sums.syLow += yl;
        sums.sxyLow += yl * xk;
        sums.syHigh += yh;
        sums.sxyHigh += yh * xk;
    }
    return sums;
}

// Slid by one bar: the new bar's terms in, the oldest bar's terms out.
RARERE_LANES_INLINE void Slide(SlidingSums& sums, const D4* low, const D4* high, int row, int n, D4 x) {
    const D4 xOut = x - Splat(static_cast<double>(n));
    const D4 inLow = low[row], outLow = low[row - n];
    const D4 inHigh = high[row], outHigh = high[row - n];
    sums.syLow += inLow - outLow;
    sums.sxyLow += inLow * x - outLow * xOut;
    sums.syHigh += inHigh - outHigh;
    sums.sxyHigh += inHigh * x - outHigh * xOut;
}

RARERE_LANES_INLINE PairFit FitFromSliding(const SlidingSums& sums, const AbscissaSums& plan, int n, D4 x) {
    const D4 count = Splat(static_cast<double>(n));
    D4 sx, sxx;
    AbscissaSumsOf(plan, count, x - Splat(static_cast<double>(n - 1)), sx, sxx);
    return PairFit{EndValue(count, sx, sxx, sums.syLow, sums.sxyLow, x), EndValue(count, sx, sxx, sums.syHigh, sums.sxyHigh, x)};
}

RARERE_LANES_INLINE PairFit FitFromKept(const KeptSums& k, I4 window, D4 x) {
    const D4 count = WideIndex(window);
    return PairFit{EndValue(count, k.sx, k.sxx, k.syLow, k.sxyLow, x),
                   EndValue(count, k.sx, k.sxx, k.syHigh, k.sxyHigh, x)};
}

}  // namespace lanes
}  // namespace
}  // namespace rarere

// The lanes' window sums: the sums kept from the first bar of a run, the
// sums slid along a tile, and the end values of the fits made from them.
// Written over the lanes' vector types: V names them (F, D, I, L), and
// their operations must be declared before this header.
//
// Compiled under the target pragma of the lanes' per-ISA file, so
// everything here has internal linkage and is inlined into its entry point.
#pragma once

#include "math/abscissa_sums.h"
#include "simd/vector_lanes.h"
// After the lane type, whose operations it uses.
#include "engine/step_arithmetic.h"

namespace rarere {
namespace {
namespace lanes {

// A window's sums, with the bar they start at; sx and sxx equal for both series.
template <class V>
struct KeptSums {
    typename V::I first;  // -1 in a lane that keeps no sums
    typename V::D sx, sxx, syLow, syHigh, sxyLow, sxyHigh;
};

// The end values of one window fit for both series of a pair.
template <class D>
struct PairFit {
    D low, high;  // end values before rounding to float
};

// Sx and Sxx of windows of n bars starting at `first`, in the closed form of
// PlanAbscissaSums (the caller has found it exact for every window).
template <class D>
RARERE_LANES_INLINE void AbscissaSumsOf(const AbscissaSums& plan, D count, D first, D& sx, D& sxx) {
    sx = count * first + plan.half;
    sxx = (count * (first * first) + first * plan.pairs) + plan.cubes;
}

// Folds bar x with samples (low, high) into kept sums, as FoldIn does.
template <class V>
RARERE_LANES_INLINE void Fold(KeptSums<V>& k, typename V::D x, typename V::D low, typename V::D high) {
    k.sx += x;
    k.syLow += low;
    k.syHigh += high;
    k.sxyLow += low * x;
    k.sxyHigh += high * x;
    k.sxx += x * x;
}

// Where `restart`, the sums start again with bar x alone, from zero sums.
template <class V>
RARERE_LANES_INLINE void Restart(KeptSums<V>& k, typename V::I restart, typename V::D x, typename V::D low,
                                 typename V::D high) {
    using D = typename V::D;
    KeptSums<V> fresh{k.first, D{}, D{}, D{}, D{}, D{}, D{}};
    Fold(fresh, x, low, high);
    const auto m = WideMask(restart);
    // A bar alone: 0.0 + x is x and 0.0 + x * x is x * x, since neither a
    // whole number nor a square is ever -0.0; the prices' sums keep theirs.
    k.sx = Pick(m, x, k.sx);
    k.sxx = Pick(m, x * x, k.sxx);
    k.syLow = Pick(m, fresh.syLow, k.syLow);
    k.syHigh = Pick(m, fresh.syHigh, k.syHigh);
    k.sxyLow = Pick(m, fresh.sxyLow, k.sxyLow);
    k.sxyHigh = Pick(m, fresh.sxyHigh, k.sxyHigh);
}

// After a bar's flag or regime step: the next window starts at last + 1
// when last >= -1 (the first bar of the current run), and then the kept
// sums must start there; within a run the first bar stays, and a run that
// begins at bar i restarts them with bar i alone. A lane whose sums would
// have to restart anywhere else has taken an impossible carry; it is marked
// (docs/fast-paths.md, "Carries into and out of the lanes").
template <class V>
RARERE_LANES_INLINE void FollowRun(KeptSums<V>& k, typename V::I& inconsistent, typename V::I last,
                                   typename V::I index, typename V::D x, typename V::D low,
                                   typename V::D high) {
    const typename V::I next = Pick(last >= -1, last + 1, k.first);
    const typename V::I restart = next != k.first;
    inconsistent |= restart & (next != index);
    Restart(k, restart, x, low, high);
    k.first = next;
}

// The 30-bar and 11-bar sums of one tile step, slid or summed afresh.
template <class D>
struct SlidingSums {
    D syLow, syHigh, sxyLow, sxyHigh;
};

// Afresh, oldest bar first, like FitEndValue: rows row - n + 1 ... row.
template <class D>
RARERE_LANES_INLINE SlidingSums<D> FreshSums(const D* low, const D* high, int row, int n, D x) {
    SlidingSums<D> sums{D{}, D{}, D{}, D{}};
    for (int k = 0; k < n; ++k) {
        const D xk = x - static_cast<double>(n - 1 - k);
        const D yl = low[row - n + 1 + k], yh = high[row - n + 1 + k];
        sums.syLow += yl;
        sums.sxyLow += yl * xk;
        sums.syHigh += yh;
        sums.sxyHigh += yh * xk;
    }
    return sums;
}

// Slid by one bar: the new bar's terms in, the oldest bar's terms out.
template <class D>
RARERE_LANES_INLINE void Slide(SlidingSums<D>& sums, const D* low, const D* high, int row, int n, D x) {
    const D xOut = x - static_cast<double>(n);
    const D inLow = low[row], outLow = low[row - n];
    const D inHigh = high[row], outHigh = high[row - n];
    sums.syLow += inLow - outLow;
    sums.sxyLow += inLow * x - outLow * xOut;
    sums.syHigh += inHigh - outHigh;
    sums.sxyHigh += inHigh * x - outHigh * xOut;
}

// Sx and the spread n * Sxx - Sx * Sx of windows of n bars starting at
// `first`: the plan's constant where it has found it exact, else from Sxx.
template <class D>
RARERE_LANES_INLINE void AbscissaSpreadOf(const AbscissaSums& plan, D count, D first, D& sx, D& spread) {
    if (plan.constantSpread) {
        sx = count * first + plan.half;
        spread = plan.spread - D{};  // s - 0.0 is s: a broadcast, no addition
    } else {
        D sxx;
        AbscissaSumsOf(plan, count, first, sx, sxx);
        spread = count * sxx - sx * sx;
    }
}

template <class D>
RARERE_LANES_INLINE PairFit<D> FitFromSliding(const SlidingSums<D>& sums, const AbscissaSums& plan, int n,
                                              D x) {
    const D count = D{} + static_cast<double>(n);
    D sx, spread;
    AbscissaSpreadOf(plan, count, x - static_cast<double>(n - 1), sx, spread);
    return PairFit<D>{LineEndValueOver(count, sx, spread, sums.syLow, sums.sxyLow, x),
                      LineEndValueOver(count, sx, spread, sums.syHigh, sums.sxyHigh, x)};
}

template <class V>
RARERE_LANES_INLINE PairFit<typename V::D> FitFromKept(const KeptSums<V>& k, typename V::I window,
                                                       typename V::D x) {
    const typename V::D count = WideIndex(window);
    return PairFit<typename V::D>{LineEndValue(count, k.sx, k.sxx, k.syLow, k.sxyLow, x),
                                  LineEndValue(count, k.sx, k.sxx, k.syHigh, k.sxyHigh, x)};
}

}  // namespace lanes
}  // namespace
}  // namespace rarere

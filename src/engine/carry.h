// Everything the engine's per-bar steps carry from one bar to the next, so
// that a run of bars can stop at any bar and go on from there: the pass
// state, the kept window sums of the trend and channel lines, and the
// previous bar's values that the literal steps read back from the series.
// The fields are listed once, in carry_fields.h.
#pragma once

#include <cstdint>
#include <emmintrin.h>

#include "engine/carry_fields.h"
#include "engine/pass_state.h"
#include "host/call_record.h"
#include "engine/store.h"

namespace rarere {

// A pair of lines' window sums, kept from bar to bar (pair_fit.h): lane 0
// of each register the lower series, lane 1 the upper one.
struct PairWindowSums {
    std::int32_t first;  // the window's first index; -1 while no sums are held
    std::int32_t last;   // the last index folded in
    __m128d sx, sxx;     // the abscissa sums, equal in both lanes
    __m128d sy, sxy;
};

inline PairWindowSums NoPairWindowSums() {
    return PairWindowSums{-1, -1, _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
}

struct EngineCarry {
    PassState st;
    RARERE_CARRY_OWN_FIELDS(RARERE_DECLARE_CARRY_FIELD, )
};

inline EngineCarry InitialCarry() {
#define RARERE_INITIAL_FIELD(kind, name, initial, next, path) c.path name = initial;
    EngineCarry c{};
    c.st = InitialPassState();
    RARERE_CARRY_OWN_FIELDS(RARERE_INITIAL_FIELD, )
#undef RARERE_INITIAL_FIELD
    return c;
}

// The runs whose windows the kept sums follow: the trend lines' window
// spans the current run of S1, the channel lines' the current regime (at
// most kChannelWindowLimit bars).
struct TrendRun {
    static constexpr SeriesId kLow = lowCopy, kHigh = highCopy;
    static std::int32_t Window(const PassState& st) { return st.lineWindow; }
    // The bar before the current run began, as the window of bar `bar` takes it.
    static std::int32_t RunLast(const PassState& st, std::int32_t) {
        return st.s1Flag == 1 ? st.s1LastOff : st.s1LastOn;
    }
    static bool ReadsKept(std::int32_t window) { return window >= 2; }
};
struct ChannelRun {
    static constexpr SeriesId kLow = low2, kHigh = high2;
    static std::int32_t Window(const PassState& st) { return st.channelWindow; }
    // The window of bar `bar` was set by the bar before from the regime that
    // bar began with, which its own regime step may have changed since: the
    // last-bar index it marked is the one that holds bar - 1.
    static std::int32_t RunLast(const PassState& st, std::int32_t bar) {
        return st.regimeLastLong == bar - 1 ? st.regimeLastFlat : st.regimeLastLong;
    }
    // 11 bars come from the sums computed ahead, a single bar from no sums.
    static bool ReadsKept(std::int32_t window) { return window >= 2 && window != kChannelWindowLimit; }
};

// Whether two carries at the start of bar `bar` lead to the same series
// from there on. Values that the next bar sets before it reads them are
// left out, and so are kept sums that the next bar would not extend.
bool SameCarry(const EngineCarry& a, const EngineCarry& b, std::int32_t bar);

}  // namespace rarere

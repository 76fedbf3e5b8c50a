// Everything the engine's per-bar steps carry from one bar to the next, so
// that a run of bars can stop at any bar and go on from there: the pass
// state, the kept window sums of the trend and channel lines, and the
// previous bar's values that the literal steps read back from the series.
#pragma once

#include <cstdint>

#include "engine/pair_fit.h"
#include "engine/pass_state.h"
#include "host/call_record.h"

namespace rarere {

struct EngineCarry {
    PassState st;
    PairWindowSums trendSums;    // lane 0 lowCopy (LS), lane 1 highCopy (HS)
    PairWindowSums channelSums;  // lane 0 low2 (LLS), lane 1 high2 (HHS)
    float lastHS, lastLS, lastHHS, lastLLS, lastUS, lastDS;
    float lastHigh, close1, close2;
};

inline EngineCarry InitialCarry() {
    return EngineCarry{InitialPassState(), NoPairWindowSums(), NoPairWindowSums(),
                       0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
}

// Whether two carries at the start of bar `bar` lead to the same series
// from there on. Values that the next bar sets before it reads them are
// left out, and so are kept sums that the next bar would not extend.
bool SameCarry(const EngineCarry& a, const EngineCarry& b, std::int32_t bar);

}  // namespace rarere

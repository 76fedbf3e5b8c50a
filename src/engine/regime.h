#pragma once

#include <cstdint>

#include "engine/pass_state.h"
#include "host/call_record.h"

namespace rarere {

// What the regime step of bar i reads, as the pass leaves it.
struct RegimeInputs {
    float close, close1, close2;  // close of bars i, i - 1, i - 2
    float previousHigh;           // high of bar i - 1
    float halfRange;
    float us, ds, hhs, lls;                  // this bar's bands and channel lines
    float prevUS, prevDS, prevHHS, prevLLS;  // the same at bar i - 1
    float hhsGap, prevHhsGap, llsGap, prevLlsGap;
};

struct StopLines {
    float upper;  // UPP
    float lower;  // UDD
};

// Computes the bar's stop lines from the state the previous bar left, then
// applies the bar's transition to `state`.
StopLines RegimeStep(RegimeState& state, const RegimeInputs& in);

}  // namespace rarere

// Working values of one engine pass; every pass starts from InitialPassState().
#pragma once

#include <cstdint>

#include "engine/carry_fields.h"

namespace rarere {

// The engine's fixed lengths: the longest average period, the band window
// and the longest channel window.
constexpr std::int32_t kEmaPeriodLimit = 60;
constexpr std::int32_t kBandWindowLimit = 30;
constexpr std::int32_t kChannelWindowLimit = 11;

// Fields and initial values: carry_fields.h.
struct RegimeState {
    RARERE_REGIME_FIELDS(RARERE_DECLARE_CARRY_FIELD, )  // regime: 0 flat, 1 long
};

struct PassState {
    RARERE_PASS_FIELDS(RARERE_DECLARE_CARRY_FIELD, )
    RegimeState regime;
};

// A remembered bar index below -1 means "never" and gives a run of 0; a start
// of -1 (never off) lets the window reach back to bar 0.
constexpr PassState InitialPassState() {
#define RARERE_INITIAL_FIELD(kind, name, initial, next, path) st.path name = initial;
    PassState st{};
    RARERE_PASS_FIELDS(RARERE_INITIAL_FIELD, )
    RARERE_REGIME_FIELDS(RARERE_INITIAL_FIELD, regime.)
#undef RARERE_INITIAL_FIELD
    return st;
}

}  // namespace rarere

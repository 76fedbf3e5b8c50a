// The guessed carries with which lanes 1 and up start their warm-up.
//
// Written over the vector lanes V of the kernel, and compiled under the
// target pragma of each lanes_*.cpp, so everything here has internal linkage
// and is inlined into that file's one entry point.
#pragma once

#include <cstdint>

#include "engine/carry.h"
#include "engine/lanes/lane_job.h"
#include "engine/lanes/step.h"
#include "host/call_record.h"

namespace rarere {
namespace {
namespace lanes {

// Bars over which the guessed averages are run before a lane's first bar.
// The averages shrink a wrong start by 59/61 a bar and then, one ulp apart,
// land on the same float with a chance of about 2/61 at each bar: they
// forget a guess far more slowly than the rest of the carry, and run on
// their own they cost two divisions a bar rather than a whole step.
constexpr std::int32_t kAverageWarmUp = 768;

// The guessed averages at the first bars of lanes 1 and up: from the high
// and the low of the bar kAverageWarmUp bars before (fewer where lane 1
// starts earlier), folded in as step 2 folds them, the lanes side by side.
// Lane 0 goes on from its true carry; its place repeats lane 1.
template <class V>
void GuessAverages(const BarRecord* bars, const std::int32_t* start, typename V::F& emaHigh,
                   typename V::F& emaLow) {
    std::int32_t at[V::kCount];
    for (int j = 0; j < V::kCount; ++j) at[j] = start[j == 0 ? 1 : j];
    const std::int32_t count = at[1] - 1 < kAverageWarmUp ? at[1] - 1 : kAverageWarmUp;
    for (int j = 0; j < V::kCount; ++j) {
        emaHigh[j] = bars[at[j] - count - 1].high;
        emaLow[j] = bars[at[j] - count - 1].low;
    }
    for (std::int32_t b = count; b > 0; --b) {
        typename V::F high, low;
        for (int j = 0; j < V::kCount; ++j) {
            high[j] = bars[at[j] - b].high;
            low[j] = bars[at[j] - b].low;
        }
        emaHigh = FoldIntoAverage(emaHigh, Wide(high));
        emaLow = FoldIntoAverage(emaLow, Wide(low));
    }
}

// A guess at the carry of bar `bar`, for a lane that runs its warm-up from
// there: flat, both flags off since the bar before, no line kept, the
// averages as GuessAverages found them.
EngineCarry GuessedCarry(const BarRecord* bars, std::int32_t bar, float emaHigh, float emaLow) {
    EngineCarry c = InitialCarry();
    c.st.emaHigh = emaHigh;
    c.st.emaLow = emaLow;
    c.st.lineWindow = 1;
    c.st.s1LastOff = bar - 1;
    c.st.channelWindow = 1;
    c.st.regimeLastFlat = bar - 1;
    c.lastHS = c.lastLS = bars[bar - 1].close;
    c.lastHigh = bars[bar - 1].high;
    c.close1 = bars[bar - 1].close;
    c.close2 = bars[bar - 2].close;
    return c;
}

}  // namespace lanes
}  // namespace
}  // namespace rarere

// FORZQ2 across the charts of a layout: the module store holds the last
// pass, which the accessors read; the passes of other securities wait in
// the parked stores (engine/store.h), least recently used first out.
#pragma once

#include <cstdint>

#include "engine/pass_resume.h"
#include "host/call_record.h"
#include "engine/store.h"

namespace rarere {

// The pass on `bars` into `current`. Bars whose first 16 bars or middle bar
// differ from the current pass's belong to another security: the parked
// store whose pass agrees there takes the current one's place (the current
// one parked in its stead), or the current one is parked and the pass
// starts afresh, in the memory of a store the budget releases where one
// fits. After every call the parked stores keep parked.budget. Then
// EnginePassResuming.
bool EnginePassAmongSecurities(SeriesStore& current, ParkedStores& parked, const BarRecord* bars,
                               std::int32_t barCount, ResumeCounts& counts);

}  // namespace rarere

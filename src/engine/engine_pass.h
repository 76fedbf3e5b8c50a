#pragma once

#include <cstdint>

#include "host/call_record.h"
#include "host/series_store.h"

namespace rarere {

// One pass of the trend-channel engine over `bars` into `store`: grows the
// store, computes every series at every bar, records computedCount. Returns
// false when the store could not grow (it is then empty and no bar ran).
bool EnginePassLiteral(SeriesStore& store, const BarRecord* bars, std::int32_t barCount);

// The same pass on a faster schedule with the same bits in every series:
// the one FORZQ2 runs. It allocates nothing beyond the store's growth.
bool EnginePass(SeriesStore& store, const BarRecord* bars, std::int32_t barCount);

}  // namespace rarere

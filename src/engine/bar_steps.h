// The engine's bar steps one bar at a time, from any bar on.
#pragma once

#include <cstdint>

#include "engine/carry.h"
#include "engine/store.h"
#include "host/call_record.h"

namespace rarere {

// Runs the engine's bar steps for bars first ... end - 1 from `carry`, the
// carry of bar `first`, into the store's series, and leaves in it the carry
// of bar `end`. Bars before `first` must be in the series already. Bars
// and series up to `readsUpTo` may be asked for ahead: a run that goes on
// from `end` at once names its own end there.
//
// With `saves`, the run saves its carry into saves->store as it goes
// (saved_carries.h): at every multiple of kSavedCarryStride after `first`,
// before bar saves->barCount - 1 and at `end`.
struct CarrySaves {
    SeriesStore* store;
    std::int32_t barCount;
};
void RunEngineBars(float* const* series, const BarRecord* bars, EngineCarry& carry, std::int32_t first,
                   std::int32_t end, std::int32_t readsUpTo = 0, const CarrySaves* saves = nullptr);

}  // namespace rarere

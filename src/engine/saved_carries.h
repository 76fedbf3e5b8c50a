// The carries a pass leaves in its store, so that a later pass on bars that
// agree up to some bar can go on from there: a list in bar order, kept with
// the store's arrays (engine/store.h), each entry the carry at the
// start of its bar.
#pragma once

#include <cstdint>

#include "engine/carry.h"
#include "engine/store.h"

namespace rarere {

struct SavedCarry {
    std::int32_t bar;
    EngineCarry carry;
};
static_assert(sizeof(SavedCarry) <= kSavedCarryBytes, "a saved carry fits its slot");

// Appends the carry of bar `bar` when it lies beyond every saved one and a
// slot is free.
void SaveCarry(SeriesStore& store, std::int32_t bar, const EngineCarry& carry);

// Writes slot k (below savedSlots) with the carry of bar `bar`, leaving the
// count alone: for a pass that fills slots ahead of the list's end.
void WriteSavedCarry(SeriesStore& store, std::int32_t k, std::int32_t bar, const EngineCarry& carry);

// The latest saved carry at bar `bar` or before, into `carry`; returns its
// bar, or 0 with the initial carry when none is saved.
std::int32_t LatestSavedCarry(const SeriesStore& store, std::int32_t bar, EngineCarry& carry);

// Before a pass goes on from the saved carry at bar `from`: forgets the
// saved carries beyond it, and those of the last two strides before it that
// lie off the stride (an earlier pass's last bars), so that a stream of
// appended bars keeps only a few such carries.
void KeepSavedCarriesFor(SeriesStore& store, std::int32_t from);

}  // namespace rarere

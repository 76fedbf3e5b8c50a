// The fast pass's schedule, for the passes that go on from a saved carry
// (pass_resume.cpp): internal to the engine.
#pragma once

#include <cstdint>

#include "engine/carry.h"
#include "engine/engine_pass.h"
#include "engine/store.h"

namespace rarere {

// Fewer bars leave the stretches side by side too short for their warm-ups
// (PlanLanes and Fits); from here on they measured faster than the bars one
// at a time, warm-ups included.
constexpr std::int32_t kLaneMinBars = 2048;

// Bars between the carries the stretches side by side save inside them.
// Each save takes a lane's carry out of the vectors and writes it into a
// block the pass touches nowhere else: from kSparseCarriesFromBars bars on,
// every kSparseCarryStride bars, a few percent of the stretches' time less
// than every kSavedCarryStride, while a later pass that goes on from one
// runs at most a thousand bars more of a long chart.
constexpr std::int32_t kSparseCarriesFromBars = 1 << 16;
constexpr std::int32_t kSparseCarryStride = 4 * kSavedCarryStride;
// From half a million bars on every kSparserCarryStride: 0.5-1 % of the
// pass less, and a later pass that goes on from one of them runs at most
// four thousand bars more (a quarter of a millisecond) of a chart whose
// whole pass takes 14 ms and more.
constexpr std::int32_t kSparserCarriesFromBars = 1 << 19;
constexpr std::int32_t kSparserCarryStride = 16 * kSavedCarryStride;
std::int32_t LaneSaveStride(std::int32_t barCount);

// Whether a whole pass of barCount bars may run stretches side by side at
// the kernel level in effect.
bool WholePassRunsLanes(std::int32_t barCount);

// Whether the high, low and close of bars 0 ... barCount - 1 are all finite.
bool PricesFinite(const BarRecord* bars, std::int32_t barCount);

// Bars first ... end - 1 of a pass of barCount bars one at a time from
// `carry`, the carry of bar `first`, saving the carry at every multiple of
// kSavedCarryStride, before bar barCount - 1 and at `end`.
void RunBarsSaving(SeriesStore& store, const BarRecord* bars, EngineCarry& carry, std::int32_t first,
                   std::int32_t end, std::int32_t barCount);

// EnginePassWith with the store grown by `room` more elements when it grows.
bool EngineWholePass(SeriesStore& store, const BarRecord* bars, std::int32_t barCount, std::int32_t room,
                     EngineStretches stretches, EnginePassCounts& counts);

}  // namespace rarere

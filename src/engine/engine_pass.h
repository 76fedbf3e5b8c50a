#pragma once

#include <cstdint>

#include "host/call_record.h"
#include "engine/store.h"

namespace rarere {

// One pass of the trend-channel engine over `bars` into `store`: grows the
// store, computes every series at every bar, records computedCount. Returns
// false when the store could not grow (it is then empty and no bar ran).
bool EnginePassLiteral(SeriesStore& store, const BarRecord* bars, std::int32_t barCount);

// The same pass on a faster schedule with the same bits in every series:
// the one FORZQ2 runs. It allocates nothing beyond the store's growth.
bool EnginePass(SeriesStore& store, const BarRecord* bars, std::int32_t barCount);

// How many stretches of bars the fast pass runs side by side, one to a
// vector lane: its own choice, or four or eight where the pass is long
// enough for them (internal, for tests and benchmarks).
enum class EngineStretches : int { Chosen = 0, Four = 4, Eight = 8 };

// What one fast pass did with its bars.
struct EnginePassCounts {
    std::int32_t lanes = 0;           // stretches run side by side; 0 when every bar ran one at a time
    std::int32_t stretchesRerun = 0;  // stretches whose guessed start or sums failed the check and ran again
};

// EnginePass with the number of stretches forced, reporting what it did.
bool EnginePassWith(SeriesStore& store, const BarRecord* bars, std::int32_t barCount,
                    EngineStretches stretches, EnginePassCounts& counts);

}  // namespace rarere

// The engine pass over many securities at once, each into its own store:
// for callers that hold many securities' bars together (the Python
// package's engine_many, the tool's scan), not for the DLL, whose exports
// get one chart a call.
#pragma once

#include <cstdint>

#include "engine/engine_pass.h"
#include "engine/store.h"
#include "host/call_record.h"

namespace rarere {

// One security of a call: its bars and its store, which the call grows.
struct SecurityPass {
    SeriesStore* store;
    const BarRecord* bars;
    std::int32_t barCount;
    bool ran;  // set by the call: false when the store could not grow (it is then empty)
};

// What one call did with its securities.
struct EngineManyCounts {
    std::int32_t lanes = 0;    // securities run side by side; 0 when each ran its pass alone
    std::int32_t inLanes = 0;  // securities that the lanes took
    std::int32_t alone = 0;    // securities that ran EnginePass on their own, before or after the lanes
};

// EnginePass on each security, with the same series and counters in every
// store, on a faster schedule: up to four (AVX2) or eight (AVX-512)
// securities side by side, one to a vector lane, each from the true carry of
// its own first bars, a lane taking the next security as soon as its own
// ends. Securities of very different lengths balance best when the longest
// come first. Allocates nothing beyond the stores' growth.
void EnginePassMany(SecurityPass* securities, std::int32_t count);

// The same with the lane count forced (Four or Eight where the processor
// has AVX2; Chosen: eight at AVX-512, four at AVX2, none below), reporting
// what it did (internal, for tests and benchmarks).
void EnginePassManyWith(SecurityPass* securities, std::int32_t count, EngineStretches lanes,
                        EngineManyCounts& counts);

}  // namespace rarere

// A heap for the fuzz targets that refuses one chosen allocation, put under
// the module store and every parked store at once: a pass may take any of
// them over, so a growth that fails must be seen by each.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "engine/store.h"

namespace rarere::fuzz {

// Allocation number N of the next growth fails when this is N; it counts
// down past 0 to -1 once the refusal is made.
inline int allocationsUntilFailure = -1;

inline void* FailingAllocate(std::size_t bytes) {
    if (allocationsUntilFailure-- == 0) return nullptr;
    return std::calloc(1, bytes);
}
inline void FailingRelease(void* block) { std::free(block); }
inline constexpr HeapSeam kFailingHeap{FailingAllocate, FailingRelease};

inline void SetHeaps(const HeapSeam* heap) {
    ModuleStore().heap = heap;
    for (SeriesStore& parked : ModuleParkedStores().store) parked.heap = heap;
}

}  // namespace rarere::fuzz

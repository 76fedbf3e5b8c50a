// The engine's series between a pass and the accessor calls that deliver them.
#pragma once

#include <cstdint>

#include "host/heap.h"

namespace rarere {

// Store order: the order in which the arrays are grown and released.
enum SeriesId : int {
    HS,
    LS,
    HHS,
    LLS,
    US,
    DS,
    S1,
    P1,
    P0,
    UPP,
    UDD,
    lowCopy,
    highCopy,
    hsRef,
    lsRef,
    low2,
    high2,
    kSeriesCount
};

constexpr int kDeliveredSeriesCount = UDD + 1;

struct SeriesStore {
    std::int32_t capacity;       // elements in each array; 0 while none exists
    std::int32_t computedCount;  // barCount of the last pass
    float* series[kSeriesCount];
    const HeapSeam* heap;  // null: the process heap
};

// Grows every array to barCount zero-filled elements when barCount exceeds
// the capacity; never shrinks. Returns false when an array could not be had:
// then every array is released and both counters are 0.
bool EnsureCapacity(SeriesStore& store, std::int32_t barCount);

// Releases the arrays in store order and marks them absent; the counters
// stay as they are.
void ReleaseSeries(SeriesStore& store);

// Returns the store to its empty state: no arrays, both counters 0.
void ResetStore(SeriesStore& store);

// The module-wide store that the exports share.
SeriesStore& ModuleStore();

}  // namespace rarere

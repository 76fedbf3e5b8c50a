#include "host/series_store.h"

#include <cstddef>
#include <cstdint>

namespace rarere {
namespace {

const HeapSeam& HeapOf(const SeriesStore& store) {
    return store.heap != nullptr ? *store.heap : ProcessHeap();
}

// Constant-initialised: nothing runs under the loader lock to set it up.
SeriesStore moduleStore{};

}  // namespace

void ReleaseSeries(SeriesStore& store) {
    const HeapSeam& heap = HeapOf(store);
    for (float*& array : store.series) {
        heap.release(array);
        array = nullptr;
    }
}

void ResetStore(SeriesStore& store) {
    ReleaseSeries(store);
    store.capacity = 0;
    store.computedCount = 0;
}

bool EnsureCapacity(SeriesStore& store, std::int32_t barCount) {
    if (barCount <= store.capacity) return true;
    // In the 32-bit build barCount * 4 may not even fit in the address space.
    const std::uint64_t bytes = static_cast<std::uint64_t>(barCount) * sizeof(float);
    if (bytes > SIZE_MAX) {
        ResetStore(store);
        return false;
    }
    const HeapSeam& heap = HeapOf(store);
    store.capacity = barCount;
    for (float*& array : store.series) {
        heap.release(array);
        array = static_cast<float*>(heap.allocateZeroed(static_cast<std::size_t>(bytes)));
        if (array == nullptr) {
            ResetStore(store);
            return false;
        }
    }
    return true;
}

SeriesStore& ModuleStore() { return moduleStore; }

}  // namespace rarere

#include "engine/store.h"

#include <cstddef>
#include <cstdint>

namespace rarere {
namespace {

const HeapSeam& HeapOf(const SeriesStore& store) {
    return store.heap != nullptr ? *store.heap : ProcessHeap();
}

std::int32_t SavedSlotsFor(std::int32_t capacity) { return capacity / kSavedCarryStride + kSavedCarryExtra; }

// Constant-initialised: nothing runs under the loader lock to set it up.
constinit SeriesStore moduleStore{};
constinit ParkedStores moduleParked{};

}  // namespace

void ReleaseSeries(SeriesStore& store) {
    const HeapSeam& heap = HeapOf(store);
    for (float*& array : store.series) {
        heap.release(array);
        array = nullptr;
    }
    heap.release(store.savedCarries);
    store.savedCarries = nullptr;
    store.savedSlots = 0;
    store.savedCount = 0;
    ++store.generation;
}

void ResetStore(SeriesStore& store) {
    ReleaseSeries(store);
    store.capacity = 0;
    store.computedCount = 0;
}

std::uint64_t StoreBytes(std::int32_t capacity) {
    if (capacity <= 0) return 0;
    return std::uint64_t{kSeriesCount} * static_cast<std::uint64_t>(capacity) * sizeof(float) +
           static_cast<std::uint64_t>(SavedSlotsFor(capacity)) * kSavedCarryBytes;
}

bool EnsureCapacity(SeriesStore& store, std::int32_t barCount, std::int32_t room) {
    ++store.generation;
    if (barCount <= store.capacity) return true;
    const std::int32_t capacity =
        room > 0 && INT32_MAX - barCount > room ? barCount + room : (room > 0 ? INT32_MAX : barCount);
    // In the 32-bit build capacity * 4 may not even fit in the address space.
    const std::uint64_t bytes = static_cast<std::uint64_t>(capacity) * sizeof(float);
    const std::uint64_t carryBytes = static_cast<std::uint64_t>(SavedSlotsFor(capacity)) * kSavedCarryBytes;
    if (bytes > SIZE_MAX || carryBytes > SIZE_MAX) {
        ResetStore(store);
        return false;
    }
    const HeapSeam& heap = HeapOf(store);
    store.capacity = capacity;
    for (float*& array : store.series) {
        heap.release(array);
        array = static_cast<float*>(heap.allocateZeroed(static_cast<std::size_t>(bytes)));
        if (array == nullptr) {
            ResetStore(store);
            return false;
        }
    }
    heap.release(store.savedCarries);
    store.savedCount = 0;
    store.savedCarries =
        static_cast<unsigned char*>(heap.allocateZeroed(static_cast<std::size_t>(carryBytes)));
    if (store.savedCarries == nullptr) {
        ResetStore(store);
        return false;
    }
    store.savedSlots = SavedSlotsFor(capacity);
    return true;
}

SeriesStore& ModuleStore() { return moduleStore; }

std::uint64_t ParkedBytes(const ParkedStores& parked) {
    std::uint64_t bytes = 0;
    for (const SeriesStore& store : parked.store) bytes += StoreBytes(store.capacity);
    return bytes;
}

void ReleaseParked(ParkedStores& parked) {
    for (SeriesStore& store : parked.store) ResetStore(store);
}

ParkedStores& ModuleParkedStores() { return moduleParked; }

}  // namespace rarere

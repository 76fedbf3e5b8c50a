#include "engine/store.h"

#include <cstddef>
#include <cstdint>

namespace rarere {
namespace {

const HeapSeam& HeapOf(const SeriesStore& store) {
    return store.heap != nullptr ? *store.heap : ProcessHeap();
}

std::int32_t SavedSlotsFor(std::int32_t capacity) { return capacity / kSavedCarryStride + kSavedCarryExtra; }

// The process heap's large arrays each start at their own offset within a
// 4 KiB page, kPlacement bytes apart, on a cache line: a tile of bars writes
// the same bars of every array, and arrays that all began at one page offset
// (as the heap hands out large blocks) would meet in the same few sets of the
// first-level cache. Other seams hand out exactly the bytes asked for.
constexpr std::size_t kPage = 4096;
constexpr std::size_t kPlacement = 192;
static_assert(kPlacement % 64 == 0 && kPlacement * kSeriesCount <= kPage);
constexpr std::uint64_t kPlacedFromBytes = 64 * 1024;

std::uint64_t PlacementSlack(std::uint64_t arrayBytes) { return arrayBytes >= kPlacedFromBytes ? kPage : 0; }

float* PlaceArray(void* block, int id, std::uint64_t slack) {
    if (slack == 0 || block == nullptr) return static_cast<float*>(block);
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block) % kPage;
    const std::uintptr_t offset = (id * kPlacement + kPage - at) % kPage;
    return reinterpret_cast<float*>(static_cast<unsigned char*>(block) + offset);
}

// Constant-initialised: nothing runs under the loader lock to set it up.
constinit SeriesStore moduleStore{};
constinit ParkedStores moduleParked{};

}  // namespace

void ReleaseSeries(SeriesStore& store) {
    const HeapSeam& heap = HeapOf(store);
    for (int id = 0; id < kSeriesCount; ++id) {
        heap.release(store.seriesBlocks[id]);
        store.seriesBlocks[id] = nullptr;
        store.series[id] = nullptr;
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
    const std::uint64_t bytes = static_cast<std::uint64_t>(capacity) * sizeof(float);
    return std::uint64_t{kSeriesCount} * (bytes + PlacementSlack(bytes)) + SavedCarryBytes(capacity);
}

std::uint64_t SavedCarryBytes(std::int32_t capacity) {
    return static_cast<std::uint64_t>(SavedSlotsFor(capacity)) * kSavedCarryBytes;
}

bool EnsureCapacity(SeriesStore& store, std::int32_t barCount, std::int32_t room) {
    ++store.generation;
    if (barCount <= store.capacity) return true;
    const std::int32_t capacity =
        room > 0 && INT32_MAX - barCount > room ? barCount + room : (room > 0 ? INT32_MAX : barCount);
    // In the 32-bit build capacity * 4 may not even fit in the address space.
    const std::uint64_t bytes = static_cast<std::uint64_t>(capacity) * sizeof(float);
    const std::uint64_t slack = store.heap == nullptr ? PlacementSlack(bytes) : 0;
    const std::uint64_t carryBytes = SavedCarryBytes(capacity);
    if (bytes + slack > SIZE_MAX || carryBytes > SIZE_MAX) {
        ResetStore(store);
        return false;
    }
    const HeapSeam& heap = HeapOf(store);
    store.capacity = capacity;
    for (int id = 0; id < kSeriesCount; ++id) {
        heap.release(store.seriesBlocks[id]);
        store.seriesBlocks[id] = heap.allocateZeroed(static_cast<std::size_t>(bytes + slack));
        store.series[id] = PlaceArray(store.seriesBlocks[id], id, slack);
        if (store.series[id] == nullptr) {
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

#include "engine/security_states.h"

#include <utility>

namespace rarere {
namespace {

bool SameFirstBar(const SeriesStore& store, const BarRecord* bars) {
    return Resumable(store) && FirstChangedBar(store, bars, 0, 1) == 1;
}

// Whether the module store or a parked one has room for barCount bars.
bool HoldsWithoutGrowth(const SeriesStore& current, const ParkedStores& parked, std::int32_t barCount) {
    if (barCount <= current.capacity) return true;
    for (const SeriesStore& store : parked.store)
        if (Resumable(store) && barCount <= store.capacity) return true;
    return false;
}

int FreePlace(const ParkedStores& parked) {
    for (int k = 0; k < kParkedStoreLimit; ++k)
        if (parked.store[k].series[0] == nullptr) return k;
    return -1;
}

int LeastRecentlyUsed(const ParkedStores& parked) {
    int oldest = -1;
    for (int k = 0; k < kParkedStoreLimit; ++k)
        if (parked.store[k].series[0] != nullptr &&
            (oldest < 0 || parked.lastUse[k] < parked.lastUse[oldest]))
            oldest = k;
    return oldest;
}

// Releases the least recently used parked stores until the rest keep the
// budget; a store over the budget alone goes as well.
void KeepBudget(ParkedStores& parked) {
    while (ParkedBytes(parked) > parked.budget) ResetStore(parked.store[LeastRecentlyUsed(parked)]);
}

// Sets `store` aside, the least recently used ones released to make room,
// and leaves it empty, with its heap, for the next pass.
void Park(SeriesStore& store, ParkedStores& parked) {
    const std::uint64_t bytes = StoreBytes(store.capacity);
    if (bytes > parked.budget) {
        ResetStore(store);
        return;
    }
    for (;;) {
        const int place = FreePlace(parked);
        if (place >= 0 && ParkedBytes(parked) + bytes <= parked.budget) {
            const HeapSeam* const heap = store.heap;
            std::swap(store, parked.store[place]);  // the free place's empty store comes back
            store.heap = heap;
            parked.lastUse[place] = ++parked.clock;
            return;
        }
        // One is parked: with none, a place is free and the bytes fit.
        ResetStore(parked.store[LeastRecentlyUsed(parked)]);
    }
}

}  // namespace

bool EnginePassAmongSecurities(SeriesStore& current, ParkedStores& parked, const BarRecord* bars,
                               std::int32_t barCount, ResumeCounts& counts) {
    if (barCount > 0 && !HoldsWithoutGrowth(current, parked, barCount)) {
        // The arrays first, then the bars: a growth that fails reads no bar,
        // and leaves the module store empty.
        SeriesStore grown{};
        grown.heap = current.heap;
        if (!EnsureCapacity(grown, barCount, GrowthRoom(barCount))) {
            ResetStore(current);
            counts = ResumeCounts{};
            return false;
        }
        if (Resumable(current) && !SameFirstBar(current, bars))
            Park(current, parked);
        else
            ResetStore(current);
        std::swap(current, grown);
    } else if (barCount > 0 && !SameFirstBar(current, bars)) {
        int match = -1;
        for (int k = 0; k < kParkedStoreLimit; ++k)
            if (SameFirstBar(parked.store[k], bars) &&
                (match < 0 || parked.lastUse[k] > parked.lastUse[match]))
                match = k;
        if (match >= 0) {
            // The store parked in its stead may be larger than the one taken
            // out: the budget is checked again.
            std::swap(current, parked.store[match]);
            SeriesStore& previous = parked.store[match];
            if (Resumable(previous) && StoreBytes(previous.capacity) <= parked.budget)
                parked.lastUse[match] = ++parked.clock;
            else
                ResetStore(previous);
            KeepBudget(parked);
        } else if (Resumable(current)) {
            Park(current, parked);
        }
    }
    return EnginePassResuming(current, bars, barCount, counts);
}

}  // namespace rarere

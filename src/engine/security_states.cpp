#include "engine/security_states.h"

#include <cstdint>
#include <utility>

#include "engine/bar_compare.h"
#include "engine/bar_indexes.h"

namespace rarere {
namespace {

// Bars from the first that tell securities apart: data that starts with
// padding or fill bars, views of one instrument and series normalised to
// one first value share bar 0, and often a few more.
constexpr std::int32_t kFingerprintBars = 16;

// Whether bar i agrees with the store's copies, bit for bit.
bool SameStoredBar(const SeriesStore& store, const BarRecord* bars, std::int32_t i) {
    return SameBar(bars, store.series[highCopy], store.series[lowCopy], store.series[closeCopy], i);
}

// Whether `store` holds a pass of the security of `bars`: its first
// kFingerprintBars bars (all, when fewer) and the bar in the middle of the
// bars that both hold agree. The compare of the resuming pass then finds
// where they differ; the choice decides only what is resumed from, never
// the bits.
bool SameSecurity(const SeriesStore& store, const BarRecord* bars, std::int32_t barCount) {
    if (!Resumable(store)) return false;
    const std::int32_t common = Min(barCount, store.computedCount);
    const std::int32_t head = Min(common, kFingerprintBars);
    // Bar 0 and the middle bar first, one at a time: most other stores
    // differ there, before the compare of the head is called.
    return SameStoredBar(store, bars, 0) && SameStoredBar(store, bars, common / 2) &&
           FirstChangedBar(store, bars, 1, head) == head;
}

// Whether the module store or a parked one has room for barCount bars.
bool HoldsWithoutGrowth(const SeriesStore& current, const ParkedStores& parked, std::int32_t barCount) {
    if (barCount <= current.capacity) return true;
    for (const SeriesStore& store : parked.store)
        if (Resumable(store) && barCount <= store.capacity) return true;
    return false;
}

int FreePlace(const ParkedStores& parked) {
    for (int k = 0; k < kParkedPlaces; ++k)
        if (parked.store[k].series[0] == nullptr) return k;
    return -1;
}

int LeastRecentlyUsed(const ParkedStores& parked) {
    int oldest = -1;
    for (int k = 0; k < kParkedPlaces; ++k)
        if (parked.store[k].series[0] != nullptr &&
            (oldest < 0 || parked.lastUse[k] < parked.lastUse[oldest]))
            oldest = k;
    return oldest;
}

// Releases the least recently used parked stores until the rest keep the
// budget.
void KeepBudget(ParkedStores& parked) {
    while (ParkedBytes(parked) > parked.budget) ResetStore(parked.store[LeastRecentlyUsed(parked)]);
}

// Whether a store of `capacity` elements may take a pass of barCount bars
// in place of a new one: it holds them, and not more than twice what a
// growth for them would take, so that a short chart does not keep a long
// one's memory.
bool Reusable(std::int32_t capacity, std::int32_t barCount) {
    return barCount > 0 && barCount <= capacity &&
           std::int64_t{capacity} <= 2 * (std::int64_t{barCount} + GrowthRoom(barCount));
}

// Sets `store` aside, the least recently used ones released to make room,
// and leaves it empty, with its heap, for the next pass. The first store
// released that could take a pass of barCount bars is kept instead, and
// comes back in `store` with its arrays, for that pass to reuse.
void Park(SeriesStore& store, ParkedStores& parked, std::int32_t barCount) {
    const HeapSeam* const heap = store.heap;
    SeriesStore spare{};
    if (StoreBytes(store.capacity) > parked.budget) {
        if (Reusable(store.capacity, barCount)) std::swap(spare, store);
    } else {
        for (;;) {
            const int place = FreePlace(parked);
            if (place >= 0 && ParkedBytes(parked) + StoreBytes(store.capacity) <= parked.budget) {
                std::swap(store, parked.store[place]);  // the free place's empty store comes back
                parked.lastUse[place] = ++parked.clock;
                break;
            }
            // One is parked: with none, a place is free and the bytes fit.
            SeriesStore& oldest = parked.store[LeastRecentlyUsed(parked)];
            if (spare.series[0] == nullptr && Reusable(oldest.capacity, barCount))
                std::swap(spare, oldest);
            else
                ResetStore(oldest);
        }
    }
    ResetStore(store);
    store.heap = heap;
    if (spare.series[0] != nullptr) {
        // Nothing resumes from it: the next pass writes it whole. Its heap
        // goes with its arrays.
        std::swap(store, spare);
        store.computedCount = 0;
        store.savedCount = 0;
        ++store.generation;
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
        if (Resumable(current) && !SameSecurity(current, bars, barCount)) Park(current, parked, 0);
        ResetStore(current);
        std::swap(current, grown);
    } else if (barCount > 0 && !SameSecurity(current, bars, barCount)) {
        int match = -1;
        for (int k = 0; k < kParkedPlaces; ++k)
            if (parked.store[k].series[0] != nullptr && SameSecurity(parked.store[k], bars, barCount) &&
                (match < 0 || parked.lastUse[k] > parked.lastUse[match]))
                match = k;
        if (match >= 0) {
            // The store parked in its stead may be larger than the one taken
            // out: then the budget is checked again.
            std::swap(current, parked.store[match]);
            SeriesStore& previous = parked.store[match];
            if (Resumable(previous) && StoreBytes(previous.capacity) <= parked.budget)
                parked.lastUse[match] = ++parked.clock;
            else
                ResetStore(previous);
            if (previous.capacity > current.capacity) KeepBudget(parked);
        } else if (Resumable(current)) {
            Park(current, parked, barCount);
        }
    }
    return EnginePassResuming(current, bars, barCount, counts);
}

}  // namespace rarere

// The engine's series between a pass and the accessor calls that deliver them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/exports_table.h"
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
    closeCopy,
    kSeriesCount
};

constexpr int kDeliveredSeriesCount = UDD + 1;

// The series each accessor copies, in the export table's order (ZQ_HS ... ZQ_UDD).
constexpr SeriesId kAccessorSeries[kDeliveredSeriesCount] = {
#define RARERE_ACCESSOR_SERIES(name, series, firstValid) series,
    RARERE_ACCESSOR_LIST(RARERE_ACCESSOR_SERIES)
#undef RARERE_ACCESSOR_SERIES
};
// Blocks a store takes from the heap: its arrays, then its saved carries.
constexpr int kStoreBlocks = kSeriesCount + 1;

// Room for the carries a pass saves (engine/saved_carries.h): one every
// kSavedCarryStride bars and a few more, kSavedCarryBytes each.
constexpr std::int32_t kSavedCarryStride = 256;
constexpr std::int32_t kSavedCarryExtra = 24;
constexpr std::size_t kSavedCarryBytes = 352;

struct SeriesStore {
    std::int32_t capacity;       // elements in each array; 0 while none exists
    std::int32_t computedCount;  // barCount of the last pass
    float* series[kSeriesCount];
    void* seriesBlocks[kSeriesCount];  // the heap's blocks the arrays lie in
    const HeapSeam* heap;              // null: the process heap
    // Bumped by every growth, release and reset and by every pass that
    // writes the arrays; a pass that leaves them resumable records it in
    // resumableGeneration (engine/pass_resume.h).
    std::uint32_t generation;
    std::uint32_t resumableGeneration;
    // The saved carries, kept with the arrays: savedSlots of them fit.
    unsigned char* savedCarries;
    std::int32_t savedSlots;
    std::int32_t savedCount;
};

// Grows every array to zero-filled elements when barCount exceeds the
// capacity: barCount of them and `room` more (up to INT32_MAX). Never
// shrinks. Returns false when an array could not be had: then every array
// is released and both counters are 0. Every call counts as a write.
bool EnsureCapacity(SeriesStore& store, std::int32_t barCount, std::int32_t room = 0);

// Bytes the arrays and saved carries of a store of `capacity` elements take
// from the process heap, which gives arrays of 64 KiB and more 4 KiB each to
// place them at their own page offsets.
std::uint64_t StoreBytes(std::int32_t capacity);

// Bytes of the saved carries alone.
std::uint64_t SavedCarryBytes(std::int32_t capacity);

// Releases the arrays in store order and marks them absent; the counters
// stay as they are.
void ReleaseSeries(SeriesStore& store);

// Returns the store to its empty state: no arrays, both counters 0.
void ResetStore(SeriesStore& store);

// The module-wide store that the exports share.
SeriesStore& ModuleStore();

// Stores of other securities' last passes, set aside by the engine
// (engine/security_states.h) so that a layout of several charts finds each
// one's pass again: after every pass at most `budget` bytes in all beyond
// the module store, so a 32-bit host keeps its address space. The budget
// is the limit; the places are only as many as no layout fills (each
// takes a few hundred bytes of the module's own data).
constexpr int kParkedPlaces = 64;
constexpr std::uint64_t kParkedBytesLimit = std::uint64_t{128} << 20;

struct ParkedStores {
    SeriesStore store[kParkedPlaces];  // no arrays: a free place
    std::uint64_t lastUse[kParkedPlaces];
    std::uint64_t clock;
    std::uint64_t budget = kParkedBytesLimit;  // tests set a smaller one
};

// Bytes the parked stores take.
std::uint64_t ParkedBytes(const ParkedStores& parked);

// Releases every parked store.
void ReleaseParked(ParkedStores& parked);

ParkedStores& ModuleParkedStores();

}  // namespace rarere

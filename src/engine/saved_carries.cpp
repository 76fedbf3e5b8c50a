/*
 * Keeps carries in a limited number of byte slots, sorted by bar, so that a binary search finds
 * the one to go on from. SaveCarry guards the order and the limit; WriteSavedCarry guards neither,
 * so its caller must fill slots in bar order and set savedCount itself.
 */
#include "engine/saved_carries.h"

#include <cstddef>
#include <cstring>

namespace rarere {
namespace {

// The slots may be only 8-byte aligned (the 32-bit Windows heap), less than
// an EngineCarry's vectors ask for: entries are copied in and out.
unsigned char* Slot(const SeriesStore& store, std::int32_t k) {
    return store.savedCarries + static_cast<std::size_t>(k) * kSavedCarryBytes;
}

std::int32_t BarOf(const SeriesStore& store, std::int32_t k) {
    std::int32_t bar;
    std::memcpy(&bar, Slot(store, k) + offsetof(SavedCarry, bar), sizeof bar);
    return bar;
}

// Entries at or before `bar`.
std::int32_t CountUpTo(const SeriesStore& store, std::int32_t bar) {
    // With bars 0, 64 and 128 saved, bar 100 gives 2, so slot 1 holds the latest at or before it.
    std::int32_t low = 0, high = store.savedCount;
    while (low < high) {
        const std::int32_t mid = low + (high - low) / 2;
        if (BarOf(store, mid) <= bar)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

}  // namespace

void WriteSavedCarry(SeriesStore& store, std::int32_t k, std::int32_t bar, const EngineCarry& carry) {
    unsigned char* const slot = Slot(store, k);
    std::memcpy(slot + offsetof(SavedCarry, bar), &bar, sizeof bar);
    std::memcpy(slot + offsetof(SavedCarry, carry), &carry, sizeof carry);
}

void SaveCarry(SeriesStore& store, std::int32_t bar, const EngineCarry& carry) {
    const std::int32_t k = store.savedCount;
    // A full list drops the save, which costs a later pass only more bars to run; a bar that is
    // already last keeps its entry.
    if (k >= store.savedSlots || (k > 0 && BarOf(store, k - 1) >= bar)) return;
    WriteSavedCarry(store, k, bar, carry);
    store.savedCount = k + 1;
}

std::int32_t LatestSavedCarry(const SeriesStore& store, std::int32_t bar, EngineCarry& carry) {
    const std::int32_t k = CountUpTo(store, bar);
    if (k == 0) {
        carry = InitialCarry();
        return 0;
    }
    std::memcpy(&carry, Slot(store, k - 1) + offsetof(SavedCarry, carry), sizeof carry);
    return BarOf(store, k - 1);
}

void KeepSavedCarriesFor(SeriesStore& store, std::int32_t from) {
    const std::int32_t count = CountUpTo(store, from);
    // With stride S, from = 5S + 3 gives 4S: entries up to 4S stay, later ones only at 5S or at
    // `from`. Below S it is negative, so the whole list is filtered.
    const std::int32_t strideStart = from / kSavedCarryStride * kSavedCarryStride - kSavedCarryStride;
    std::int32_t kept = CountUpTo(store, strideStart);
    for (std::int32_t k = kept; k < count; ++k) {
        const std::int32_t bar = BarOf(store, k);
        if (bar % kSavedCarryStride != 0 && bar != from) continue;
        // kept never passes k, so a move overwrites only dropped or already moved entries.
        if (k != kept) std::memmove(Slot(store, kept), Slot(store, k), kSavedCarryBytes);
        ++kept;
    }
    store.savedCount = kept;
}

}  // namespace rarere

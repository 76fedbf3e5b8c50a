/*
 * Reuses the store's last pass as far as the new bars allow. They are compared with the price
 * copies in the store, the first difference selects the latest saved carry at or before it, and
 * the bars from there run one at a time if that is cheap enough. Anything else becomes a whole
 * pass, which marks the store's generation so that the next call may resume.
 */
#include "engine/pass_resume.h"

#include "engine/bar_compare.h"
#include "engine/bar_indexes.h"
#include "engine/engine_pass.h"
#include "engine/pass_schedule.h"
#include "engine/saved_carries.h"

namespace rarere {
namespace {

// Bars one at a time from `from` against a whole pass, which runs the
// stretches side by side, where it does, at about twice their speed.
bool CheaperThanWhole(std::int32_t from, std::int32_t barCount) {
    // With 10,000 bars and lanes available, from = 5,000 still resumes and 4,999 does not; the
    // 64-bit product cannot overflow.
    return !WholePassRunsLanes(barCount) || std::int64_t{barCount - from} * 2 <= barCount;
}

}  // namespace

std::int32_t GrowthRoom(std::int32_t barCount) {
    // 10 bars get 64, 1,000 get 1,000 and 100,000 get 6,314.
    const std::int32_t sixteenth = barCount / 16 + 64;
    const std::int32_t doubled = Min(barCount, kDoublingRoomLimit);
    return sixteenth > doubled ? sixteenth : doubled;
}

bool Resumable(const SeriesStore& store) {
    return store.generation == store.resumableGeneration && store.computedCount > 0 &&
           store.series[0] != nullptr && store.savedCarries != nullptr;
}

std::int32_t FirstChangedBar(const SeriesStore& store, const BarRecord* bars, std::int32_t from,
                             std::int32_t count) {
    if (from >= count) return count;
    return from + FirstDifferentBar(bars + from, store.series[highCopy] + from, store.series[lowCopy] + from,
                                    store.series[closeCopy] + from, count - from);
}

bool EnginePassResuming(SeriesStore& store, const BarRecord* bars, std::int32_t barCount,
                        ResumeCounts& counts, std::int32_t knownSame) {
    counts = ResumeCounts{};
    if (barCount > 0 && barCount <= store.capacity && Resumable(store)) {
        const std::int32_t last = store.computedCount;
        const std::int32_t common = Min(last, barCount);
        const std::int32_t same = Min(knownSame, common);
        const std::int32_t changed = FirstChangedBar(store, bars, same, common);
        counts.firstChanged = changed;
        // An agreeing chart of another length goes on below, where computedCount is updated.
        if (changed == last && changed == barCount) {
            counts.resumedFrom = barCount;
            return true;
        }
        EngineCarry carry;
        const std::int32_t from = LatestSavedCarry(store, changed, carry);
        if (from > 0 && CheaperThanWhole(from, barCount)) {
            // Cut the list first: SaveCarry appends only beyond the last entry, so old entries
            // after `from` would block new ones.
            KeepSavedCarriesFor(store, from);
            RunBarsSaving(store, bars, carry, from, barCount, barCount);
            store.computedCount = barCount;
            counts.resumedFrom = from;
            return true;
        }
    }
    EnginePassCounts passCounts;
    if (!EngineWholePass(store, bars, barCount, GrowthRoom(barCount), EngineStretches::Chosen, passCounts))
        return false;
    if (barCount > 0) store.resumableGeneration = store.generation;
    return true;
}

}  // namespace rarere

// FORZQ2's pass on one store: it goes on from a carry the store's last pass
// saved wherever the bars agree with that pass's, and runs whole otherwise.
// Design and why it keeps every bit: docs/incremental-engine.md.
#pragma once

#include <cstdint>

#include "host/call_record.h"
#include "engine/store.h"

namespace rarere {

// Extra elements a resuming pass grows its store by, so that appended bars
// seldom make it grow (and start whole) again: as many as the bars up to
// kDoublingRoomLimit, where a whole pass costs as much as a few dozen
// appends and the memory is small, then a sixteenth and 64 more, which is
// less from 64,512 bars on (no more memory than before at 1,000,000).
constexpr std::int32_t kDoublingRoomLimit = 4096;
std::int32_t GrowthRoom(std::int32_t barCount);

// Whether the store holds a pass that a later one may go on from: a pass of
// one bar or more left it so and nothing has written it since.
bool Resumable(const SeriesStore& store);

// What a resuming pass did.
struct ResumeCounts {
    std::int32_t firstChanged = 0;  // first bar that differs from the last pass's (its count: none)
    std::int32_t resumedFrom = -1;  // the saved carry's bar it went on from; -1: a whole pass
};

// The pass with the same series as EnginePass: nothing to do when the bars
// are those of the last pass, bars from the latest saved carry at or before
// the first changed bar when that costs less than a whole pass, otherwise a
// whole pass with room to grow into. `knownSame` bars at the start may be
// taken as unchanged without a compare (0: compare them all); pass it only
// when they are known to be those of the store's last pass.
bool EnginePassResuming(SeriesStore& store, const BarRecord* bars, std::int32_t barCount,
                        ResumeCounts& counts, std::int32_t knownSame = 0);

// The first bar from `from` below `count` that differs from the prices the
// store's last pass read (its copies); `count` when none does.
std::int32_t FirstChangedBar(const SeriesStore& store, const BarRecord* bars, std::int32_t from,
                             std::int32_t count);

}  // namespace rarere

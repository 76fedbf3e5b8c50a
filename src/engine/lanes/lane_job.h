// The engine's bar steps for several stretches of bars at once (four or
// eight), one stretch to a vector lane. The per-bar steps are a chain from
// each bar to the next, so one pass can only go faster by running several
// chains side by side: lane 0 goes on from the true carry of its first bar,
// and every other lane starts some bars before its own stretch from a
// guessed carry and runs those bars only to forget the guess. The flags, the regime and the window
// sums start afresh at every flip, and the averages forget their start at a
// rate of 2/61 a bar, so after the warm-up a lane's carry is, bit for bit,
// the true one. Whether it is, the caller checks at each stretch's first
// bar against the carry the previous lane ends with (SameCarry), and it
// runs a stretch again one bar at a time where the check fails.
//
// Each lane performs, for its own bar, the double and float operations of
// the one-bar-at-a-time pass in the same order; the window fits of 30 and
// 11 bars slide their sums where exact_sums.h allows it and sum afresh
// otherwise.
#pragma once

#include <cstdint>

#include "engine/carry.h"
#include "host/call_record.h"

namespace rarere {

constexpr std::int32_t kLaneTileBars = 64;

// The stretches of N lanes.
template <int N>
struct LaneJob {
    static constexpr int kLanes = N;
    std::int32_t start[N];  // first bar each lane runs
    std::int32_t begin[N];  // first bar of each lane's own stretch (start + warmUp, lane 0: start)
    std::int32_t steps;     // bars each lane runs, a multiple of kLaneTileBars
    std::int32_t warmUp;    // bars before the stretches of lanes 1 and up, a multiple of kLaneTileBars
};

template <int N>
struct LaneReport {
    EngineCarry atBegin[N];  // each lane's carry at its stretch's first bar (lanes 1 and up)
    EngineCarry atEnd[N];    // each lane's carry after its last bar
    bool inconsistent[N];    // a lane whose kept sums lost their first bar within its stretch
    // Where each lane saves its carry at every multiple of saveStride (a
    // multiple of kSavedCarryStride) within its stretch after the first bar:
    // consecutive slots of `saveInto` from saveSlot[j] on (saved_carries.h);
    // none when saveInto is null.
    SeriesStore* saveInto;
    std::int32_t saveStride;
    std::int32_t saveSlot[N];
};

// Runs the lanes of `job` into the series, lane 0 from `laneZero`, the carry
// of its first bar, which must come from finite prices. Its tiles read the
// bars from index 32 on, its guesses at the lanes' carries from index 0 on;
// every bar it writes lies at job.start[0] or later.
// Returns false, with nothing written, when the window sums cannot take
// their closed form for this many bars, and false as soon as a price it
// reads is not finite: then the bars it has written so far must be run
// again.
// Call the AVX2 entries only when KernelLevelAtLeast(KernelLevel::Avx2), the
// AVX-512 one only at KernelLevel::Avx512: at the SSE2 baseline the lanes
// measured no faster than the bars one at a time. Eight lanes at AVX2 take
// two 256-bit registers a vector.
bool RunEngineLanes4Avx2(float* const* series, const BarRecord* bars, const LaneJob<4>& job,
                         const EngineCarry& laneZero, LaneReport<4>& report);
bool RunEngineLanes8Avx2(float* const* series, const BarRecord* bars, const LaneJob<8>& job,
                         const EngineCarry& laneZero, LaneReport<8>& report);
bool RunEngineLanes8Avx512(float* const* series, const BarRecord* bars, const LaneJob<8>& job,
                           const EngineCarry& laneZero, LaneReport<8>& report);

}  // namespace rarere

// The engine pass FORZQ2 runs: the same fourteen steps per bar as
// EnginePassLiteral, on a faster schedule that keeps every bit.
//
// A long pass runs most of its bars in four or eight stretches side by
// side, one to a vector lane (lanes/lane_job.h), and checks each stretch's
// start against the true carry; the bars one at a time (bar_steps.h) remain
// for short passes, for the first bars, for prices that are not all finite
// and for any stretch whose check fails.
//
// Every pass saves its carry every kSavedCarryStride bars where it runs one
// bar at a time (in the stretches of a long pass every kSparseCarryStride or
// kSparserCarryStride),
// at each stretch's first bar, before its last bar and after it
// (saved_carries.h), for a later pass that goes on from one of them.
//
// Nothing is allocated beyond the store's growth.
#include "engine/engine_pass.h"

#include "engine/bar_steps.h"
#include "engine/carry.h"
#include "engine/lanes/lane_job.h"
#include "engine/pass_schedule.h"
#include "engine/saved_carries.h"
#include "simd/cpu_level.h"

namespace rarere {
namespace {

// Bars run one at a time before the lanes start: from here on every lane's
// bar has the full average period and band window.
constexpr std::int32_t kLanePrefixBars = 64;
// Bars each lane after the first runs before its own stretch. The flags and
// the regime forget a guessed start at their first flips, within a few dozen
// bars; the averages, which forget theirs slowest, have been run on their
// own for kAverageWarmUp bars before these (GuessAverages).
constexpr std::int32_t kLaneWarmUp = 4 * kLaneTileBars;
// Bars from which eight stretches keep their starts apart in the cache
// sets (PlanLanes): below, one tile more of bars one at a time costs more
// than the sets shared.
constexpr std::int32_t kUnaliasedStartsFromBars = 1 << 18;

}  // namespace

bool PricesFinite(const BarRecord* bars, std::int32_t barCount) {
    bool finite = true;
    for (std::int32_t i = 0; i < barCount; ++i) {
        const float sum = bars[i].high * 0.0f + bars[i].low * 0.0f + bars[i].close * 0.0f;
        finite &= sum == 0.0f;
    }
    return finite;
}

namespace {

// The stretches: lane 0 from the prefix on, each later lane warming up over
// the end of the stretch before its own. Every lane runs `steps` bars.
template <int N>
LaneJob<N> PlanLanes(std::int32_t barCount) {
    LaneJob<N> job{};
    if (barCount < kLaneMinBars) return job;
    job.warmUp = kLaneWarmUp;
    const std::int32_t perLane = (barCount - kLanePrefixBars + (N - 1) * kLaneWarmUp) / N;
    job.steps = perLane / kLaneTileBars * kLaneTileBars;
    // Eight stretches of an even number of tiles start a multiple of 4 KiB
    // apart in the bar records (and, every few counts, in every series), so
    // that the lanes' lines of each array compete for the same cache sets;
    // an odd number never does. The tile given up runs one bar at a time,
    // negligible beside a pass this long.
    if (N == 8 && barCount >= kUnaliasedStartsFromBars && (job.steps / kLaneTileBars) % 2 == 0)
        job.steps -= kLaneTileBars;
    job.start[0] = job.begin[0] = kLanePrefixBars;
    for (int j = 1; j < N; ++j) {
        job.begin[j] = job.start[j - 1] + job.steps;
        job.start[j] = job.begin[j] - job.warmUp;
    }
    return job;
}

// Each lane's warm-up must lie within the stretch before its own, which the
// lane before writes after it.
template <int N>
bool Fits(const LaneJob<N>& job) {
    return job.steps >= 2 * job.warmUp && job.warmUp > 0;
}

bool RunKernel(float* const* series, const BarRecord* bars, const LaneJob<4>& job, const EngineCarry& carry,
               LaneReport<4>& report) {
    return RunEngineLanes4Avx2(series, bars, job, carry, report);
}

bool RunKernel(float* const* series, const BarRecord* bars, const LaneJob<8>& job, const EngineCarry& carry,
               LaneReport<8>& report) {
    return ActiveKernelLevel() == KernelLevel::Avx512
               ? RunEngineLanes8Avx512(series, bars, job, carry, report)
               : RunEngineLanes8Avx2(series, bars, job, carry, report);
}

// Bars kLanePrefixBars ... barCount - 1 from `carry`, the carry of the
// prefix's end, through the lanes. False, with `carry` unchanged, where the
// lanes cannot take them; the caller then runs all of these bars again.
template <int N>
bool RunLanesFrom(SeriesStore& store, const BarRecord* bars, std::int32_t barCount, const LaneJob<N>& job,
                  EngineCarry& carry, EnginePassCounts& counts) {
    float* const* series = store.series;
    // S1 on since bar 2: the trend window reaches back to bar 0, and no lane
    // that starts later can find such a window; while that run lasts every
    // stretch would have to run twice.
    if (carry.st.s1Flag == 1 && carry.st.s1LastOff == -1) return false;
    LaneReport<N> report;
    report.saveStride = LaneSaveStride(barCount);
    const std::int32_t stride = report.saveStride;
    // The saved carries in bar order: each stretch's first bar (the first
    // stretch's is the prefix's end, saved already), then those its lane
    // saves within it, in slots kept for them from the list's end.
    std::int32_t slot[N + 1];
    slot[0] = store.savedCount;
    for (int j = 0; j < N; ++j) {
        const std::int32_t last = job.start[j] + job.steps - 1;
        slot[j + 1] = slot[j] + (j > 0 ? 1 : 0) + last / stride - job.begin[j] / stride;
        report.saveSlot[j] = slot[j] + (j > 0 ? 1 : 0);
    }
    report.saveInto = slot[N] <= store.savedSlots ? &store : nullptr;
    if (!RunKernel(series, bars, job, carry, report)) return false;
    // Each stretch stands where its lane began it with the true carry and
    // kept consistent sums; any other stretch runs again bar by bar, and
    // from there on the carries are saved as the bars run.
    bool lanesSave = report.saveInto != nullptr;
    for (int j = 0; j < N; ++j) {
        const std::int32_t begin = job.begin[j], end = job.start[j] + job.steps;
        const bool trueStart = j == 0 || SameCarry(carry, report.atBegin[j], begin);
        const bool stands = trueStart && !report.inconsistent[j];
        lanesSave = lanesSave && stands;
        if (lanesSave) {
            if (j > 0) WriteSavedCarry(store, slot[j], begin, carry);
            store.savedCount = slot[j + 1];
        } else {
            SaveCarry(store, begin, carry);
        }
        if (stands) {
            carry = report.atEnd[j];
        } else {
            RunBarsSaving(store, bars, carry, begin, end, barCount);
            ++counts.stretchesRerun;
        }
    }
    RunBarsSaving(store, bars, carry, job.start[N - 1] + job.steps, barCount, barCount);
    counts.lanes = N;
    return true;
}

// The lanes a pass of barCount bars runs: 0 (one bar at a time), 4 or 8.
// Left to itself the pass runs eight only at the AVX-512 level: at AVX2 each
// vector of eight doubles takes two registers, slower than four lanes.
int LaneCount(std::int32_t barCount, EngineStretches stretches, bool fitsFour, bool fitsEight) {
    if (!WholePassRunsLanes(barCount)) return 0;
    const bool eight = stretches == EngineStretches::Eight ||
                       (stretches == EngineStretches::Chosen && ActiveKernelLevel() == KernelLevel::Avx512);
    if (eight && fitsEight) return 8;
    return fitsFour ? 4 : 0;
}

}  // namespace

std::int32_t LaneSaveStride(std::int32_t barCount) {
    if (barCount >= kSparserCarriesFromBars) return kSparserCarryStride;
    return barCount >= kSparseCarriesFromBars ? kSparseCarryStride : kSavedCarryStride;
}

bool WholePassRunsLanes(std::int32_t barCount) {
    return barCount >= kLaneMinBars && KernelLevelAtLeast(KernelLevel::Avx2);
}

void RunBarsSaving(SeriesStore& store, const BarRecord* bars, EngineCarry& carry, std::int32_t first,
                   std::int32_t end, std::int32_t barCount) {
    const CarrySaves saves{&store, barCount};
    RunEngineBars(store.series, bars, carry, first, end, barCount, &saves);
}

bool EngineWholePass(SeriesStore& store, const BarRecord* bars, std::int32_t barCount, std::int32_t room,
                     EngineStretches stretches, EnginePassCounts& counts) {
    counts = EnginePassCounts{};
    if (!EnsureCapacity(store, barCount, room)) return false;
    store.savedCount = 0;
    EngineCarry carry = InitialCarry();
    // The lanes check the prices they read themselves, tile by tile, while
    // the bars are in the cache anyway; the prefix reaches them only through
    // its carry.
    const LaneJob<4> four = PlanLanes<4>(barCount);
    const LaneJob<8> eight = PlanLanes<8>(barCount);
    int lanes = LaneCount(barCount, stretches, Fits(four), Fits(eight));
    if (lanes != 0 && !PricesFinite(bars, kLanePrefixBars)) lanes = 0;
    const std::int32_t prefix = lanes != 0 ? kLanePrefixBars : barCount;
    RunBarsSaving(store, bars, carry, 0, prefix, barCount);
    if (prefix < barCount) {
        const bool ran = lanes == 8 ? RunLanesFrom(store, bars, barCount, eight, carry, counts)
                                    : RunLanesFrom(store, bars, barCount, four, carry, counts);
        if (!ran) RunBarsSaving(store, bars, carry, prefix, barCount, barCount);
    }
    store.computedCount = barCount;
    return true;
}

bool EnginePassWith(SeriesStore& store, const BarRecord* bars, std::int32_t barCount,
                    EngineStretches stretches, EnginePassCounts& counts) {
    return EngineWholePass(store, bars, barCount, 0, stretches, counts);
}

bool EnginePass(SeriesStore& store, const BarRecord* bars, std::int32_t barCount) {
    EnginePassCounts counts;
    return EnginePassWith(store, bars, barCount, EngineStretches::Chosen, counts);
}

}  // namespace rarere

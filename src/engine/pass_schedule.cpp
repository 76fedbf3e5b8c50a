// The engine pass FORZQ2 runs: the same fourteen steps per bar as
// EnginePassLiteral, on a faster schedule that keeps every bit.
//
// A long pass runs most of its bars in four or eight stretches side by
// side, one to a vector lane (lanes/lane_job.h), and checks each stretch's
// start against the true carry; the bars one at a time (bar_steps.h) remain
// for short passes, for the first bars, for prices that are not all finite
// and for any stretch whose check fails.
//
// Nothing is allocated beyond the store's growth.
#include "engine/engine_pass.h"

#include "engine/bar_steps.h"
#include "engine/carry.h"
#include "engine/lanes/lane_job.h"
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
// Fewer bars leave the stretches too short for their warm-ups (PlanLanes
// and Fits); from here on the lanes measured faster
// than the bars one at a time, warm-ups included.
constexpr std::int32_t kLaneMinBars = 2048;

bool PricesFinite(const BarRecord* bars, std::int32_t barCount) {
    bool finite = true;
    for (std::int32_t i = 0; i < barCount; ++i) {
        const float sum = bars[i].high * 0.0f + bars[i].low * 0.0f + bars[i].close * 0.0f;
        finite &= sum == 0.0f;
    }
    return finite;
}

// The stretches: lane 0 from the prefix on, each later lane warming up over
// the end of the stretch before its own. Every lane runs `steps` bars.
template <int N>
LaneJob<N> PlanLanes(std::int32_t barCount) {
    LaneJob<N> job{};
    if (barCount < kLaneMinBars) return job;
    job.warmUp = kLaneWarmUp;
    const std::int32_t perLane = (barCount - kLanePrefixBars + (N - 1) * kLaneWarmUp) / N;
    job.steps = perLane / kLaneTileBars * kLaneTileBars;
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
bool RunLanesFrom(float* const* series, const BarRecord* bars, std::int32_t barCount, const LaneJob<N>& job,
                  EngineCarry& carry, EnginePassCounts& counts) {
    // S1 on since bar 2: the trend window reaches back to bar 0, and no lane
    // that starts later can find such a window; while that run lasts every
    // stretch would have to run twice.
    if (carry.st.s1Flag == 1 && carry.st.s1LastOff == -1) return false;
    LaneReport<N> report;
    if (!RunKernel(series, bars, job, carry, report)) return false;
    // Each stretch stands where its lane began it with the true carry and
    // kept consistent sums; any other stretch runs again bar by bar.
    for (int j = 0; j < N; ++j) {
        const std::int32_t begin = job.begin[j], end = job.start[j] + job.steps;
        const bool trueStart = j == 0 || SameCarry(carry, report.atBegin[j], begin);
        if (trueStart && !report.inconsistent[j]) {
            carry = report.atEnd[j];
        } else {
            RunEngineBars(series, bars, carry, begin, end);
            ++counts.stretchesRerun;
        }
    }
    RunEngineBars(series, bars, carry, job.start[N - 1] + job.steps, barCount);
    counts.lanes = N;
    return true;
}

// The lanes a pass of barCount bars runs: 0 (one bar at a time), 4 or 8.
// Left to itself the pass runs eight only at the AVX-512 level: at AVX2 each
// vector of eight doubles takes two registers, slower than four lanes.
int LaneCount(std::int32_t barCount, EngineStretches stretches, bool fitsFour, bool fitsEight) {
    if (barCount < kLaneMinBars || !KernelLevelAtLeast(KernelLevel::Avx2)) return 0;
    const bool eight = stretches == EngineStretches::Eight ||
                       (stretches == EngineStretches::Chosen && ActiveKernelLevel() == KernelLevel::Avx512);
    if (eight && fitsEight) return 8;
    return fitsFour ? 4 : 0;
}

}  // namespace

bool EnginePassWith(SeriesStore& store, const BarRecord* bars, std::int32_t barCount,
                    EngineStretches stretches, EnginePassCounts& counts) {
    counts = EnginePassCounts{};
    if (!EnsureCapacity(store, barCount)) return false;
    float* const* series = store.series;
    EngineCarry carry = InitialCarry();
    // The lanes check the prices they read themselves, tile by tile, while
    // the bars are in the cache anyway; the prefix reaches them only through
    // its carry.
    const LaneJob<4> four = PlanLanes<4>(barCount);
    const LaneJob<8> eight = PlanLanes<8>(barCount);
    int lanes = LaneCount(barCount, stretches, Fits(four), Fits(eight));
    if (lanes != 0 && !PricesFinite(bars, kLanePrefixBars)) lanes = 0;
    const std::int32_t prefix = lanes != 0 ? kLanePrefixBars : barCount;
    RunEngineBars(series, bars, carry, 0, prefix);
    if (prefix < barCount) {
        const bool ran = lanes == 8 ? RunLanesFrom(series, bars, barCount, eight, carry, counts)
                                    : RunLanesFrom(series, bars, barCount, four, carry, counts);
        if (!ran) RunEngineBars(series, bars, carry, prefix, barCount);
    }
    store.computedCount = barCount;
    return true;
}

bool EnginePass(SeriesStore& store, const BarRecord* bars, std::int32_t barCount) {
    EnginePassCounts counts;
    return EnginePassWith(store, bars, barCount, EngineStretches::Chosen, counts);
}

}  // namespace rarere

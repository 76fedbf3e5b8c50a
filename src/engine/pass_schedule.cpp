// The engine pass FORZQ2 runs: the same fourteen steps per bar as
// EnginePassLiteral, on a faster schedule that keeps every bit.
//
// A long pass runs most of its bars in four stretches side by side, one to
// a vector lane (lanes/lane_job.h), and checks each stretch's start against
// the true carry; the bars one at a time (bar_steps.h) remain for short
// passes, for the first bars, for prices that are not all finite and for any
// stretch whose check fails.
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
// and the check in EnginePass); from here on the lanes measured faster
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
LaneJob PlanLanes(std::int32_t barCount) {
    LaneJob job{};
    if (barCount < kLaneMinBars) return job;
    job.warmUp = kLaneWarmUp;
    const std::int32_t perLane = (barCount - kLanePrefixBars + (kEngineLanes - 1) * kLaneWarmUp) / kEngineLanes;
    job.steps = perLane / kLaneTileBars * kLaneTileBars;
    job.start[0] = job.begin[0] = kLanePrefixBars;
    for (int j = 1; j < kEngineLanes; ++j) {
        job.begin[j] = job.start[j - 1] + job.steps;
        job.start[j] = job.begin[j] - job.warmUp;
    }
    return job;
}

// Bars kLanePrefixBars ... barCount - 1 from `carry`, the carry of the
// prefix's end, through the lanes. False, with `carry` unchanged, where the
// lanes cannot take them; the caller then runs all of these bars again.
bool RunLanesFrom(float* const* series, const BarRecord* bars, std::int32_t barCount, const LaneJob& job,
                  EngineCarry& carry) {
    // S1 on since bar 2: the trend window reaches back to bar 0, and no lane
    // that starts later can find such a window; while that run lasts every
    // stretch would have to run twice.
    if (carry.st.s1Flag == 1 && carry.st.s1LastOff == -1) return false;
    LaneReport report;
    if (!RunEngineLanesAvx2(series, bars, job, carry, report)) return false;
    // Each stretch stands where its lane began it with the true carry and
    // kept consistent sums; any other stretch runs again bar by bar.
    for (int j = 0; j < kEngineLanes; ++j) {
        const std::int32_t begin = job.begin[j], end = job.start[j] + job.steps;
        const bool trueStart = j == 0 || SameCarry(carry, report.atBegin[j], begin);
        if (trueStart && !report.inconsistent[j]) {
            carry = report.atEnd[j];
        } else {
            RunEngineBars(series, bars, carry, begin, end);
        }
    }
    RunEngineBars(series, bars, carry, job.start[kEngineLanes - 1] + job.steps, barCount);
    return true;
}

}  // namespace

bool EnginePass(SeriesStore& store, const BarRecord* bars, std::int32_t barCount) {
    if (!EnsureCapacity(store, barCount)) return false;
    float* const* series = store.series;
    EngineCarry carry = InitialCarry();
    // Each lane's warm-up must lie within the stretch before its own, which
    // the lane before writes after it. The lanes check the prices they read
    // themselves, tile by tile, while the bars are in the cache anyway; the
    // prefix reaches them only through its carry.
    const LaneJob job = PlanLanes(barCount);
    const bool lanesFit = barCount >= kLaneMinBars && job.steps >= 2 * job.warmUp &&
                          KernelLevelAtLeast(KernelLevel::Avx2) && PricesFinite(bars, kLanePrefixBars);
    const std::int32_t prefix = lanesFit ? kLanePrefixBars : barCount;
    RunEngineBars(series, bars, carry, 0, prefix);
    if (prefix < barCount && !RunLanesFrom(series, bars, barCount, job, carry))
        RunEngineBars(series, bars, carry, prefix, barCount);
    store.computedCount = barCount;
    return true;
}

}  // namespace rarere

// The engine pass over many securities: the lanes of lanes/securities.h
// where the processor has AVX2, each security's pass alone otherwise.
//
// Lanes that finish early take the next security rather than wait masked:
// every lane stays busy until the last securities, whatever their lengths,
// and a lane's work from one security to the next is only the carry in and
// out. When no security is left and only a few lanes still run, those finish
// one bar at a time from their carries, which then costs less than a whole
// vector step for each of their bars (docs/fast-paths.md, "Several
// securities side by side").
#include "engine/many_securities.h"

#include "engine/bar_steps.h"
#include "engine/carry.h"
#include "engine/lanes/security_job.h"
#include "engine/pass_schedule.h"
#include "math/abscissa_sums.h"
#include "simd/cpu_level.h"

namespace rarere {

std::int32_t TakeSecurity(SecurityJob& job, EngineCarry& carry) {
    while (job.next < job.count) {
        const std::int32_t k = job.next++;
        SecurityPass& pass = job.securities[k];
        const std::int32_t start = SecurityLaneStart(pass.barCount);
        if (pass.barCount < kSecurityLaneMinBars || !PricesFinite(pass.bars, start)) {
            PassAlone(job, k);
            continue;
        }
        if (!EnsureCapacity(*pass.store, pass.barCount)) {
            pass.ran = false;
            continue;
        }
        pass.store->savedCount = 0;
        carry = InitialCarry();
        // No carry is saved here: the first one a pass saves lies at bar 256
        // or at the bar before its last, beyond these bars.
        RunEngineBars(pass.store->series, pass.bars, carry, 0, start, pass.barCount);
        ++job.counts->inLanes;
        return k;
    }
    return -1;
}

void PassAlone(SecurityJob& job, std::int32_t k) {
    SecurityPass& pass = job.securities[k];
    pass.ran = EnginePass(*pass.store, pass.bars, pass.barCount);
    ++job.counts->alone;
}

namespace {

// The lanes a call runs: 0 (each pass alone), 4 or 8.
int LaneCount(EngineStretches lanes) {
    if (!KernelLevelAtLeast(KernelLevel::Avx2)) return 0;
    if (lanes == EngineStretches::Chosen) return ActiveKernelLevel() == KernelLevel::Avx512 ? 8 : 4;
    return lanes == EngineStretches::Eight ? 8 : 4;
}

}  // namespace

void EnginePassManyWith(SecurityPass* securities, std::int32_t count, EngineStretches lanes,
                        EngineManyCounts& counts) {
    counts = EngineManyCounts{};
    std::int32_t longest = 0;
    for (std::int32_t k = 0; k < count; ++k) {
        securities[k].ran = false;
        if (securities[k].barCount > longest) longest = securities[k].barCount;
    }
    SecurityJob job{securities, count, 0, longest - 1, 0, &counts};
    const int laneCount = LaneCount(lanes);
    const bool closedForm =
        PlanAbscissaSums(kBandWindowLimit, std::int64_t{job.lastBar} - kBandWindowLimit + 1).closedForm &&
        PlanAbscissaSums(kChannelWindowLimit, std::int64_t{job.lastBar} - kChannelWindowLimit + 1).closedForm;
    job.loneLanes = laneCount / 4;
    if (laneCount == 0 || !closedForm || longest < kSecurityLaneMinBars || count <= job.loneLanes) {
        for (std::int32_t k = 0; k < count; ++k) PassAlone(job, k);
        return;
    }
    counts.lanes = laneCount;
    if (laneCount == 4)
        RunSecurityLanes4Avx2(job);
    else if (ActiveKernelLevel() == KernelLevel::Avx512)
        RunSecurityLanes8Avx512(job);
    else
        RunSecurityLanes8Avx2(job);
}

void EnginePassMany(SecurityPass* securities, std::int32_t count) {
    EngineManyCounts counts;
    EnginePassManyWith(securities, count, EngineStretches::Chosen, counts);
}

}  // namespace rarere

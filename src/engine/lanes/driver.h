// The lanes' driver: runs the stretches of a LaneJob (lane_job.h) tile by
// tile, written over GCC vector types and compiled for AVX2. Include it
// after every other header: the AVX2 file compiles it under a target
// pragma, so everything here has internal linkage and is inlined into its
// one entry point.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/carry.h"
#include "engine/lanes/carry_conversion.h"
#include "engine/lanes/lane_job.h"
#include "engine/lanes/step.h"
#include "engine/lanes/sums.h"
#include "engine/lanes/tiles.h"
#include "engine/lanes/warm_up.h"
#include "math/abscissa_sums.h"

namespace rarere {
namespace {
namespace lanes {

bool RunLanes(float* const* series, const BarRecord* bars, const LaneJob& job, const EngineCarry& laneZero,
              LaneReport& report) {
    const std::int32_t lastBar = job.start[kEngineLanes - 1] + job.steps - 1;
    const AbscissaSums bandPlan = PlanAbscissaSums(kBand, std::int64_t{lastBar} - kBand + 1);
    const AbscissaSums channelPlan = PlanAbscissaSums(kChannel, std::int64_t{lastBar} - kChannel + 1);
    if (!bandPlan.closedForm || !channelPlan.closedForm) return false;

    LaneState<Avx2Vectors> lane;
    std::memset(&lane, 0, sizeof lane);
    LaneFromCarry(lane, 0, laneZero, series, job.start[0]);
    F4 guessedHigh, guessedLow;
    GuessAverages(bars, job.start, guessedHigh, guessedLow);
    for (int j = 1; j < kEngineLanes; ++j) {
        // The guess keeps no sums, so the series it would fold are not read.
        LaneFromCarry(lane, j, GuessedCarry(bars, job.start[j], guessedHigh[j], guessedLow[j]), series, job.start[j]);
    }
    I4 start;
    for (int j = 0; j < kEngineLanes; ++j) start[j] = job.start[j];

    static_assert(sizeof(Tiles) <= 48 * 1024, "the tiles live on the stack");
    Tiles tiles;
    for (std::int32_t t0 = 0; t0 < job.steps; t0 += kLaneTileBars) {
        if (t0 == job.warmUp) {
            for (int j = 1; j < kEngineLanes; ++j) {
                report.atBegin[j] = CarryFromLane(lane, j, job.begin[j]);
                lane.inconsistent[j] = 0;
            }
        }
        FillInputs(tiles, bars, job.start, t0);
        const TileCheck check = CheckTile(tiles, lastBar);
        if (!check.finite) return false;
        const bool exact = check.exact;
        SlidingSums<D4> band{}, channel{};
        const bool nextTile = t0 + kLaneTileBars < job.steps;
        for (int t = 0; t < kLaneTileBars; ++t) {
            if (nextTile) AskForNextTile(series, bars, job.start, t0 + kLaneTileBars, t);
            const int u = kHistory + 1 + t;
            const I4 index = start + SplatI(t0 + t);
            const D4 x = WideIndex(index);
            if (!exact || t == 0) {
                band = FreshSums(tiles.lowD, tiles.highD, u, kBand, x);
                channel = FreshSums(tiles.low2D, tiles.high2D, u, kChannel, x);
            } else {
                Slide(band, tiles.lowD, tiles.highD, u, kBand, x);
                Slide(channel, tiles.low2D, tiles.high2D, u, kChannel, x);
            }
            Step(lane, tiles, t, index, band, channel, bandPlan, channelPlan);
        }
        CopyOut(series, tiles, job.start, t0);
    }
    for (int j = 0; j < kEngineLanes; ++j) {
        report.atEnd[j] = CarryFromLane(lane, j, job.start[j] + job.steps);
        report.inconsistent[j] = lane.inconsistent[j] != 0;
    }
    return true;
}

}  // namespace lanes
}  // namespace
}  // namespace rarere

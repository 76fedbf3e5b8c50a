// The lanes' driver: runs the stretches of a LaneJob (lane_job.h) tile by
// tile, written over the vector lanes V of simd/ (four or eight lanes, one
// stretch to each). Include it after every other header, the conversions
// of its lane type among them (simd/lanes_avx2.h, lanes8_avx2.h or
// lanes_avx512.h): each stretches_*.cpp compiles it under its target pragma for
// its own lane count, so everything here has internal linkage and is inlined
// into that file's entry points.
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
#include "engine/saved_carries.h"
#include "math/abscissa_sums.h"

namespace rarere {
namespace {
namespace lanes {

template <Asks A, class V>
bool RunTiles(float* const* series, const BarRecord* bars, const LaneJob<V::kCount>& job,
              const EngineCarry& laneZero, LaneReport<V::kCount>& report) {
    using F = typename V::F;
    using D = typename V::D;
    using I = typename V::I;
    constexpr int kLanes = V::kCount;
    const std::int32_t lastBar = job.start[kLanes - 1] + job.steps - 1;
    const AbscissaSums bandPlan = PlanAbscissaSums(kBand, std::int64_t{lastBar} - kBand + 1);
    const AbscissaSums channelPlan = PlanAbscissaSums(kChannel, std::int64_t{lastBar} - kChannel + 1);
    if (!bandPlan.closedForm || !channelPlan.closedForm) return false;

    LaneState<V> lane;
    std::memset(&lane, 0, sizeof lane);
    LaneFromCarry(lane, 0, laneZero, series, job.start[0]);
    F guessedHigh, guessedLow;
    GuessAverages<V>(bars, job.start, guessedHigh, guessedLow);
    for (int j = 1; j < kLanes; ++j) {
        // The guess keeps no sums, so the series it would fold are not read.
        LaneFromCarry(lane, j, GuessedCarry(bars, job.start[j], guessedHigh[j], guessedLow[j]), series,
                      job.start[j]);
    }
    I start;
    for (int j = 0; j < kLanes; ++j) start[j] = job.start[j];

    static_assert(sizeof(Tiles<V>) <= 96 * 1024, "the tiles live on the stack");
    Tiles<V> tiles;
    for (std::int32_t t0 = 0; t0 < job.steps; t0 += kLaneTileBars) {
        if (report.saveInto != nullptr)
            for (int j = 0; j < kLanes; ++j) {
                const std::int32_t bar = job.start[j] + t0;
                if (bar % report.saveStride == 0 && bar > job.begin[j])
                    WriteSavedCarry(*report.saveInto, report.saveSlot[j]++, bar, CarryFromLane(lane, j, bar));
            }
        if (t0 == job.warmUp) {
            for (int j = 1; j < kLanes; ++j) {
                report.atBegin[j] = CarryFromLane(lane, j, job.begin[j]);
                lane.inconsistent[j] = 0;
            }
        }
        FillInputs(tiles, bars, job.start, t0);
        const TileCheck check = CheckTile(tiles, lastBar);
        if (!check.finite) return false;
        const bool exact = check.exact;
        SlidingSums<D> band{}, channel{};
        const bool nextTile = t0 + kLaneTileBars < job.steps;
        for (int t = 0; t < kLaneTileBars; ++t) {
            if (nextTile) AskForNextTile<A, kLanes>(series, bars, job.start, t0 + kLaneTileBars, t);
            StepTileBar(lane, tiles, t, start + (t0 + t), exact, band, channel, bandPlan, channelPlan);
        }
        CopyOut(series, tiles, job.start, t0);
    }
    for (int j = 0; j < kLanes; ++j) {
        report.atEnd[j] = CarryFromLane(lane, j, job.start[j] + job.steps);
        report.inconsistent[j] = lane.inconsistent[j] != 0;
    }
    return true;
}

template <class V>
bool RunLanes(float* const* series, const BarRecord* bars, const LaneJob<V::kCount>& job,
              const EngineCarry& laneZero, LaneReport<V::kCount>& report) {
    switch (AsksFor(job.start[V::kCount - 1] + job.steps - 1)) {
    case Asks::Spread:
        return RunTiles<Asks::Spread, V>(series, bars, job, laneZero, report);
    case Asks::Bunched:
        return RunTiles<Asks::Bunched, V>(series, bars, job, laneZero, report);
    default:
        return RunTiles<Asks::None, V>(series, bars, job, laneZero, report);
    }
}

}  // namespace lanes
}  // namespace
}  // namespace rarere

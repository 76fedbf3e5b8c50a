// The engine lanes at the SSE2 baseline: the compiler splits each four-lane
// double vector into two 128-bit registers.
#include "engine/engine_lanes.h"

// Every lane function is inlined into this file's one entry point, so no
// wide vector crosses a call and its calling convention never applies.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include "engine/engine_lanes_impl.h"

namespace rarere {

bool RunEngineLanesSse2(float* const* series, const BarRecord* bars, std::int32_t barCount, const LaneJob& job,
                        const EngineCarry& laneZero, LaneReport& report) {
    (void)barCount;
    return lanes::RunLanes(series, bars, job, laneZero, report);
}

}  // namespace rarere

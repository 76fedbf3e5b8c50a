/*
 * Runs each close-average request through one of four builds of the same lane kernel, picked by
 * the active level.
 */
#include "averages/close_averages.h"

#include "averages/close_average_levels.h"
#include "simd/level_functions.h"

#include "averages/close_average_kernels.h"

namespace rarere {
namespace {

using CloseAveragesBuild = void (*)(const BarRecord*, std::int32_t, std::int32_t, std::int32_t, float*);

constexpr LevelFunctions<CloseAveragesBuild> kCloseAverages{
    .scalar = CloseAveragesLanes<ScalarLanes>,
    .sse2 = CloseAveragesLanes<Sse2Lanes>,
    .avx2 = CloseAveragesAvx2,
    .avx512 = CloseAveragesAvx512,
};

}  // namespace

void CloseAverages(const BarRecord* bars, std::int32_t first, std::int32_t end, std::int32_t period,
                   float* result) {
    // Nothing is checked here; callers must keep the bounds on period and first.
    ForActiveLevel(kCloseAverages)(bars, first, end, period, result);
}

}  // namespace rarere

// The engine lanes with four doubles to a 256-bit register. Built for AVX2
// through the target pragma alone, as the AVX2 window kernels are; AVX2
// brings no fused multiply-add with it, and -ffp-contract=off forbids it.
#include "engine/lanes/lane_job.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <immintrin.h>

#include "engine/carry.h"
#include "host/call_record.h"
#include "host/series_store.h"
#include "math/abscissa_sums.h"
#include "math/exact_sums.h"
#include "simd/lanes.h"

#include "simd/avx2_target_begin.h"

#include "engine/lanes/driver.h"

namespace rarere {

bool RunEngineLanesAvx2(float* const* series, const BarRecord* bars, const LaneJob& job, const EngineCarry& laneZero,
                        LaneReport& report) {
    return lanes::RunLanes(series, bars, job, laneZero, report);
}

}  // namespace rarere

#include "simd/avx2_target_end.h"

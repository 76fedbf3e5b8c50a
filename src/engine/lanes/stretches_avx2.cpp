// The engine lanes at AVX2: four lanes, four doubles to a 256-bit register,
// and eight lanes, two such registers a vector. Built for AVX2 through the
// target pragma alone, as the AVX2 window kernels are; AVX2 brings no fused
// multiply-add with it, and -ffp-contract=off forbids it.
#include "engine/lanes/lane_job.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <immintrin.h>

#include "engine/carry.h"
#include "host/call_record.h"
#include "engine/store.h"
#include "math/abscissa_sums.h"
#include "math/exact_sums.h"

#include "simd/avx2_target_begin.h"

// Eight lanes pass 512-bit vectors between functions that are all inlined
// into the entry points below: no call uses the ABI GCC warns about.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "simd/lanes8_avx2.h"
#include "simd/lanes_avx2.h"

#include "engine/lanes/driver.h"

namespace rarere {

bool RunEngineLanes4Avx2(float* const* series, const BarRecord* bars, const LaneJob<4>& job,
                         const EngineCarry& laneZero, LaneReport<4>& report) {
    return lanes::RunLanes<VectorLanes<4>>(series, bars, job, laneZero, report);
}

bool RunEngineLanes8Avx2(float* const* series, const BarRecord* bars, const LaneJob<8>& job,
                         const EngineCarry& laneZero, LaneReport<8>& report) {
    return lanes::RunLanes<VectorLanes<8>>(series, bars, job, laneZero, report);
}

}  // namespace rarere

#include "simd/avx2_target_end.h"

// The engine lanes at AVX-512: eight lanes, eight doubles to a 512-bit
// register. Built for AVX-512 F, DQ, BW and VL through the target pragma
// alone; -ffp-contract=off keeps every multiply and add apart although the
// instruction set has fused ones.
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

#include "simd/avx512_target_begin.h"

#include "simd/lanes_avx512.h"

#include "engine/lanes/driver.h"

namespace rarere {

bool RunEngineLanes8Avx512(float* const* series, const BarRecord* bars, const LaneJob<8>& job,
                           const EngineCarry& laneZero, LaneReport<8>& report) {
    return lanes::RunLanes<VectorLanes<8>>(series, bars, job, laneZero, report);
}

}  // namespace rarere

#include "simd/avx512_target_end.h"

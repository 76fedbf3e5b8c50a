// Four bars per 256-bit register. Built for AVX2 through the target pragma
// alone, so the rest of the module keeps its SSE2 baseline. AVX2 does not
// bring fused multiply-add with it, and -ffp-contract=off forbids contracting
// a multiply and an add anyway.
#include "averages/close_average_levels.h"

#include <immintrin.h>

#include "simd/lanes.h"

// Everything below is compiled for AVX2. Only this file's own functions and
// the internal templates of averages/close_average_kernels.h may follow.
#include "simd/avx2_target_begin.h"

#include "simd/lanes_avx2.h"
#include "averages/close_average_kernels.h"

namespace rarere {

void CloseAveragesAvx2(const BarRecord* bars, std::int32_t first, std::int32_t end, std::int32_t period,
                       float* result) {
    CloseAveragesLanes<Avx2Lanes>(bars, first, end, period, result);
}

}  // namespace rarere

#include "simd/avx2_target_end.h"

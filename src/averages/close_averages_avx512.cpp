// Eight bars per 512-bit register. Built for AVX-512 through the target
// pragma alone, so the rest of the module keeps its SSE2 baseline;
// -ffp-contract=off keeps every multiply and add apart.
#include "averages/close_average_levels.h"

#include <immintrin.h>

#include "simd/lanes.h"

// Everything below is compiled for AVX-512. Only this file's own functions
// and the internal templates of averages/close_average_kernels.h may follow.
#include "simd/avx512_target_begin.h"

#include "simd/lanes_avx512.h"
#include "averages/close_average_kernels.h"

namespace rarere {

void CloseAveragesAvx512(const BarRecord* bars, std::int32_t first, std::int32_t end, std::int32_t period,
                         float* result) {
    CloseAveragesLanes<Avx512Lanes>(bars, first, end, period, result);
}

}  // namespace rarere

#include "simd/avx512_target_end.h"

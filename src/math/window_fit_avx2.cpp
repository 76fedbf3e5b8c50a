// Four bars per 256-bit register. Built for AVX2 through the target pragma
// alone, so the rest of the module keeps its SSE2 baseline. AVX2 does not
// bring fused multiply-add with it, and -ffp-contract=off forbids contracting
// a multiply and an add anyway: every product is rounded before its sum.
#include "math/window_fit_levels.h"

#include <immintrin.h>

#include "simd/lanes.h"

// Everything below is compiled for AVX2. Only this file's own functions and
// the internal templates of math/window_fit_kernels.h may follow.
#include "simd/avx2_target_begin.h"

#include "simd/lanes_avx2.h"
#include "math/window_fit_kernels.h"

namespace rarere {

void WindowEndValuesAvx2(const float* series, std::int32_t first, std::int32_t end, std::int32_t n,
                         float* into) {
    SeriesEndValuesLanes<Avx2Lanes>(series, first, end, n, into);
}

void WindowEndValuesConstantAvx2(float sample, std::int32_t first, std::int32_t end, std::int32_t n,
                                 float* into) {
    FitEndValuesLanes<Avx2Lanes>(ConstantSamples{sample}, first, end, n, into);
}

}  // namespace rarere

#include "simd/avx2_target_end.h"

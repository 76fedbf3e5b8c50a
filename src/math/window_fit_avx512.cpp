// Eight bars per 512-bit register. Built for AVX-512 through the target
// pragma alone, so the rest of the module keeps its SSE2 baseline;
// -ffp-contract=off keeps every multiply and add apart: every product is
// rounded before its sum.
#include "math/window_fit_levels.h"

#include <immintrin.h>

#include "simd/lanes.h"

// Everything below is compiled for AVX-512. Only this file's own functions
// and the internal templates of math/window_fit_kernels.h may follow.
#include "simd/avx512_target_begin.h"

#include "simd/lanes_avx512.h"
#include "math/window_fit_kernels.h"

namespace rarere {

void WindowEndValuesAvx512(const float* series, std::int32_t first, std::int32_t end, std::int32_t n,
                           float* into) {
    SeriesEndValuesLanes<Avx512Lanes>(series, first, end, n, into);
}

void WindowEndValuesConstantAvx512(float sample, std::int32_t first, std::int32_t end, std::int32_t n,
                                   float* into) {
    FitEndValuesLanes<Avx512Lanes>(ConstantSamples{sample}, first, end, n, into);
}

}  // namespace rarere

#include "simd/avx512_target_end.h"

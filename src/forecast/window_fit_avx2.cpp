// Four bars per 256-bit register. Built for AVX2 through the target pragma
// alone, so the rest of the module keeps its SSE2 baseline. AVX2 does not
// bring fused multiply-add with it, and -ffp-contract=off forbids contracting
// a multiply and an add anyway: every product is rounded before its sum.
#include "forecast/window_fit_avx2.h"

#include <immintrin.h>

#include "host/call_record.h"
#include "simd/lanes.h"

// Everything below is compiled for AVX2. Only this file's own functions and
// the internal templates of window_kernels_impl.h may follow.
#include "simd/avx2_target_begin.h"

namespace rarere {
namespace {

struct Avx2Lanes {
    using D = __m256d;
    static constexpr int kWidth = 4;
    static D Set(double v) { return _mm256_set1_pd(v); }
    static D Iota(double base) { return _mm256_set_pd(base + 3.0, base + 2.0, base + 1.0, base); }
    static D Add(D a, D b) { return _mm256_add_pd(a, b); }
    static D Sub(D a, D b) { return _mm256_sub_pd(a, b); }
    static D Mul(D a, D b) { return _mm256_mul_pd(a, b); }
    static D Div(D a, D b) { return _mm256_div_pd(a, b); }
    static D WidenFloats(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
    static D LoadDoubles(const double* p) { return _mm256_loadu_pd(p); }
    static void StoreDoubles(double* p, D v) { _mm256_storeu_pd(p, v); }
    static D RoundToFloat(D v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }
    static void StoreFloats(float* p, D v) { _mm_storeu_ps(p, _mm256_cvtpd_ps(v)); }
};

}  // namespace
}  // namespace rarere

#include "math/window_fit_kernels.h"

namespace rarere {

void WindowEndValuesAvx2(const float* series, std::int32_t first, std::int32_t end, std::int32_t n,
                         float* into) {
    SeriesEndValuesLanes<Avx2Lanes>(series, first, end, n, into);
}

void WindowEndValuesConstantAvx2(float sample, std::int32_t first, std::int32_t end,
                                 std::int32_t n, float* into) {
    FitEndValuesLanes<Avx2Lanes>(ConstantSamples{sample}, first, end, n, into);
}

void CloseAveragesAvx2(const BarRecord* bars, std::int32_t first, std::int32_t end,
                       std::int32_t period, float* result) {
    CloseAveragesLanes<Avx2Lanes>(bars, first, end, period, result);
}

}  // namespace rarere

#include "simd/avx2_target_end.h"

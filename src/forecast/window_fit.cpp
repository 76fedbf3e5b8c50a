/*
 * Computes the end value of the least-squares line for a run of bars, over a series or over one
 * repeated sample, by passing the run to the kernel that ActiveKernelLevel() selects. The kernels
 * number their output from the run's first bar, so the functions that take an array indexed by bar
 * shift its pointer first.
 */
#include "forecast/window_fit.h"

#include "forecast/window_fit_avx2.h"
#include "forecast/window_fit_avx512.h"
#include "simd/cpu_level.h"

#include "math/window_fit_kernels.h"

namespace rarere {
namespace {

// A window of fewer than two samples fits no line: FitEndValue gives 0.0.
void ZeroFill(std::int32_t first, std::int32_t end, float* into) {
    for (std::int32_t i = first; i < end; ++i) into[i - first] = 0.0f;
}

}  // namespace

void WindowEndValuesInto(const float* series, std::int32_t first, std::int32_t end, std::int32_t n,
                         float* into) {
    // Decided before the level is read, so windows of 0 or 1 bars give the same zeros at every
    // vector width.
    if (n < 2) return ZeroFill(first, end, into);
    switch (ActiveKernelLevel()) {
    case KernelLevel::Avx512:
        return WindowEndValuesAvx512(series, first, end, n, into);
    case KernelLevel::Avx2:
        return WindowEndValuesAvx2(series, first, end, n, into);
    case KernelLevel::Sse2:
        return SeriesEndValuesLanes<Sse2Lanes>(series, first, end, n, into);
    case KernelLevel::Scalar:
        break;
    }
    SeriesEndValuesLanes<ScalarLanes>(series, first, end, n, into);
}

void WindowEndValues(const float* series, std::int32_t first, std::int32_t end, std::int32_t n, float* out) {
    // The shift puts bar i at out[i]: with first = 4, into[0] is out[4]. An empty run stops before
    // out + first is formed, as that pointer could lie outside the array.
    if (first < end) WindowEndValuesInto(series, first, end, n, out + first);
}

void WindowEndValuesConstant(float sample, std::int32_t first, std::int32_t end, std::int32_t n, float* out) {
    if (first >= end) return;
    float* const into = out + first;
    if (n < 2) return ZeroFill(first, end, into);
    switch (ActiveKernelLevel()) {
    case KernelLevel::Avx512:
        return WindowEndValuesConstantAvx512(sample, first, end, n, into);
    case KernelLevel::Avx2:
        return WindowEndValuesConstantAvx2(sample, first, end, n, into);
    case KernelLevel::Sse2:
        return FitEndValuesLanes<Sse2Lanes>(ConstantSamples{sample}, first, end, n, into);
    case KernelLevel::Scalar:
        break;
    }
    FitEndValuesLanes<ScalarLanes>(ConstantSamples{sample}, first, end, n, into);
}

}  // namespace rarere

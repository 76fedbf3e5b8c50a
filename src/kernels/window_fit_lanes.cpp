/*
 * Runs the window fits and the close averages at the vector width that ActiveKernelLevel()
 * reports, asked anew on each call. AVX2 work goes to functions built apart for that instruction
 * set, while the SSE2 and scalar lanes are instantiated here from shared templates.
 */
#include "kernels/window_fit_lanes.h"

#include "kernels/cpu_level.h"
#include "kernels/window_fit_avx2.h"
#include "kernels/window_kernels_impl.h"

namespace rarere {
namespace {

// A window of fewer than two samples fits no line: FitEndValue gives 0.0.
void ZeroFill(std::int32_t first, std::int32_t end, float* out) {
    // Indexed by bar, not by offset from first: first = 1 and end = 3 clear out[1] and out[2], and
    // an empty run writes nothing.
    for (std::int32_t i = first; i < end; ++i) out[i] = 0.0f;
}

}  // namespace

void WindowEndValues(const float* series, std::int32_t first, std::int32_t end, std::int32_t n,
                     float* out) {
    if (n < 2) return ZeroFill(first, end, out);
    switch (ActiveKernelLevel()) {
    case KernelLevel::Avx2: return WindowEndValuesAvx2(series, first, end, n, out);
    case KernelLevel::Sse2: return FitEndValuesLanes<Sse2Lanes>(SeriesSamples{series}, first, end, n, out);
    case KernelLevel::Scalar: break;
    }
    FitEndValuesLanes<ScalarLanes>(SeriesSamples{series}, first, end, n, out);
}

void WindowEndValuesConstant(float sample, std::int32_t first, std::int32_t end, std::int32_t n,
                             float* out) {
    if (n < 2) return ZeroFill(first, end, out);
    switch (ActiveKernelLevel()) {
    case KernelLevel::Avx2: return WindowEndValuesConstantAvx2(sample, first, end, n, out);
    case KernelLevel::Sse2:
        return FitEndValuesLanes<Sse2Lanes>(ConstantSamples{sample}, first, end, n, out);
    case KernelLevel::Scalar: break;
    }
    FitEndValuesLanes<ScalarLanes>(ConstantSamples{sample}, first, end, n, out);
}

void CloseAverages(const BarRecord* bars, std::int32_t first, std::int32_t end, std::int32_t period,
                   float* result) {
    // There is no short-window test as in the fits: one bar has an average though it fits no line,
    // so a period of 1 goes to the kernels like a longer one.
    switch (ActiveKernelLevel()) {
    case KernelLevel::Avx2: return CloseAveragesAvx2(bars, first, end, period, result);
    case KernelLevel::Sse2: return CloseAveragesLanes<Sse2Lanes>(bars, first, end, period, result);
    case KernelLevel::Scalar: break;
    }
    CloseAveragesLanes<ScalarLanes>(bars, first, end, period, result);
}

}  // namespace rarere

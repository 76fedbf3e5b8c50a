#include "averages/close_averages.h"

#include "averages/close_averages_avx2.h"
#include "averages/close_averages_avx512.h"
#include "simd/cpu_level.h"

#include "averages/close_average_kernels.h"

namespace rarere {

void CloseAverages(const BarRecord* bars, std::int32_t first, std::int32_t end, std::int32_t period,
                   float* result) {
    switch (ActiveKernelLevel()) {
    case KernelLevel::Avx512:
        return CloseAveragesAvx512(bars, first, end, period, result);
    case KernelLevel::Avx2:
        return CloseAveragesAvx2(bars, first, end, period, result);
    case KernelLevel::Sse2:
        return CloseAveragesLanes<Sse2Lanes>(bars, first, end, period, result);
    case KernelLevel::Scalar:
        break;
    }
    CloseAveragesLanes<ScalarLanes>(bars, first, end, period, result);
}

}  // namespace rarere

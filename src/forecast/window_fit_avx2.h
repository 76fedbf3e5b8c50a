// The AVX2 builds of the window kernels. Call them only when
// ActiveKernelLevel() is KernelLevel::Avx2. The fits write the value of bar
// i into into[i - first], the averages into result[i].
#pragma once

#include <cstdint>

#include "host/call_record.h"

namespace rarere {

void WindowEndValuesAvx2(const float* series, std::int32_t first, std::int32_t end, std::int32_t n,
                         float* into);
void WindowEndValuesConstantAvx2(float sample, std::int32_t first, std::int32_t end,
                                 std::int32_t n, float* into);
void CloseAveragesAvx2(const BarRecord* bars, std::int32_t first, std::int32_t end,
                       std::int32_t period, float* result);

}  // namespace rarere

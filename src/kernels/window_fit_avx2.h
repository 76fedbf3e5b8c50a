// The AVX2 builds of the window kernels. Call them only when
// ActiveKernelLevel() is KernelLevel::Avx2.
#pragma once

#include <cstdint>

#include "host/call_record.h"

namespace rarere {

void WindowEndValuesAvx2(const float* series, std::int32_t first, std::int32_t end, std::int32_t n,
                         float* out);
void WindowEndValuesConstantAvx2(float sample, std::int32_t first, std::int32_t end,
                                 std::int32_t n, float* out);
void CloseAveragesAvx2(const BarRecord* bars, std::int32_t first, std::int32_t end,
                       std::int32_t period, float* result);

}  // namespace rarere

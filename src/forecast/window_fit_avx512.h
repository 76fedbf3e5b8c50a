// The AVX-512 builds of the window fits. Call them only when
// ActiveKernelLevel() is KernelLevel::Avx512. They write the value of bar i
// into into[i - first].
#pragma once

#include <cstdint>

namespace rarere {

void WindowEndValuesAvx512(const float* series, std::int32_t first, std::int32_t end, std::int32_t n,
                           float* into);
void WindowEndValuesConstantAvx512(float sample, std::int32_t first, std::int32_t end, std::int32_t n,
                                   float* into);

}  // namespace rarere

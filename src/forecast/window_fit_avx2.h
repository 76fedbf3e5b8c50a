// The AVX2 builds of the window fits. Call them only when
// ActiveKernelLevel() is KernelLevel::Avx2. They write the value of bar i
// into into[i - first].
#pragma once

#include <cstdint>

namespace rarere {

void WindowEndValuesAvx2(const float* series, std::int32_t first, std::int32_t end, std::int32_t n,
                         float* into);
void WindowEndValuesConstantAvx2(float sample, std::int32_t first, std::int32_t end, std::int32_t n,
                                 float* into);

}  // namespace rarere

// The AVX2 and AVX-512 builds of the window fits, each compiled in a file of
// its own under its target pragma. Call one only when ActiveKernelLevel() is
// its level. Each writes the value of bar i into into[i - first].
#pragma once

#include <cstdint>

namespace rarere {

void WindowEndValuesAvx2(const float* series, std::int32_t first, std::int32_t end, std::int32_t n,
                         float* into);
void WindowEndValuesConstantAvx2(float sample, std::int32_t first, std::int32_t end, std::int32_t n,
                                 float* into);

void WindowEndValuesAvx512(const float* series, std::int32_t first, std::int32_t end, std::int32_t n,
                           float* into);
void WindowEndValuesConstantAvx512(float sample, std::int32_t first, std::int32_t end, std::int32_t n,
                                   float* into);

}  // namespace rarere

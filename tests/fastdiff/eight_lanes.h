// The window kernels' templates at eight lanes, the width of the AVX-512
// level, built for AVX2 with GCC's generic vectors: so that processors
// without AVX-512 test the kernels at that width bit for bit too. The same
// contracts as CloseAverages, WindowEndValues and WindowEndValuesConstant.
// Call them only where the processor has AVX2.
#pragma once

#include <cstdint>

#include "host/call_record.h"

namespace rarere::fastdiff {

void CloseAveragesEightLanes(const BarRecord* bars, std::int32_t first, std::int32_t end, std::int32_t period,
                             float* result);
void WindowEndValuesEightLanes(const float* series, std::int32_t first, std::int32_t end, std::int32_t n,
                               float* out);
void WindowEndValuesConstantEightLanes(float sample, std::int32_t first, std::int32_t end, std::int32_t n,
                                       float* out);

}  // namespace rarere::fastdiff

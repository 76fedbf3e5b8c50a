// The AVX2 and AVX-512 builds of the close averages, each compiled in a file
// of its own under its target pragma. Call one only when ActiveKernelLevel()
// is its level. Each writes the average of bar i into result[i].
#pragma once

#include <cstdint>

#include "host/call_record.h"

namespace rarere {

void CloseAveragesAvx2(const BarRecord* bars, std::int32_t first, std::int32_t end, std::int32_t period,
                       float* result);
void CloseAveragesAvx512(const BarRecord* bars, std::int32_t first, std::int32_t end, std::int32_t period,
                         float* result);

}  // namespace rarere

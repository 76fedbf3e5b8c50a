// The AVX2 build of the close averages. Call it only when
// ActiveKernelLevel() is KernelLevel::Avx2. It writes the average of bar i
// into result[i].
#pragma once

#include <cstdint>

#include "host/call_record.h"

namespace rarere {

void CloseAveragesAvx2(const BarRecord* bars, std::int32_t first, std::int32_t end, std::int32_t period,
                       float* result);

}  // namespace rarere

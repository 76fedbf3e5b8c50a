// The close average of every bar, many bars at once, with exactly the bits
// of the one-bar-at-a-time code. The vector width follows ActiveKernelLevel().
#pragma once

#include <cstdint>

#include "host/call_record.h"

namespace rarere {

// result[i] := the average of close over bars i - period + 1 ... i, summed
// newest first, for first <= i < end. Requires period >= 1, first >= period - 1.
void CloseAverages(const BarRecord* bars, std::int32_t first, std::int32_t end, std::int32_t period,
                   float* result);

}  // namespace rarere

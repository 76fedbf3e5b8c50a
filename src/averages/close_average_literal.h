#pragma once

#include <cstdint>

#include "host/call_record.h"

namespace rarere {

// Average of close over bars i - period + 1 ... i for every bar i from
// `first` on, each window summed afresh, newest bar first. first >= period - 1.
void CloseAverageLiteral(const BarRecord* bars, std::int32_t barCount, std::int32_t first,
                         std::int32_t period, float* result);

}  // namespace rarere

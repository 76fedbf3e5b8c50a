// Where the host's bars first differ from the copies a pass kept of the
// prices it read.
#pragma once

#include <cstdint>

#include "host/call_record.h"

namespace rarere {

// The first bar below `count` whose high, low or close differs in its bit
// pattern from high[i], low[i], close[i] (-0 against +0 and two NaN
// payloads differ); `count` when none does. Reads every bar record once,
// front to back.
std::int32_t FirstDifferentBar(const BarRecord* bars, const float* high, const float* low, const float* close,
                               std::int32_t count);

// How many bars from the first agree, in whole rounds of the vector
// compares (internal: FirstDifferentBar finds the bar from there). Call the
// AVX2 one only at KernelLevel::Avx2 or above, the AVX-512 one at Avx512.
std::int32_t SameBarsSse2(const BarRecord* bars, const float* high, const float* low, const float* close,
                          std::int32_t count);
std::int32_t SameBarsAvx2(const BarRecord* bars, const float* high, const float* low, const float* close,
                          std::int32_t count);
std::int32_t SameBarsAvx512(const BarRecord* bars, const float* high, const float* low, const float* close,
                            std::int32_t count);

}  // namespace rarere

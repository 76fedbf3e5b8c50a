// Where the host's bars first differ from the copies a pass kept of the
// prices it read.
#pragma once

#include <cstdint>
#include <cstring>

#include "host/call_record.h"

namespace rarere {

// Whether bar i's high, low and close have the bit patterns of high[i],
// low[i], close[i]. As integers: no float load may quiet a signalling NaN
// on the way.
inline bool SameBar(const BarRecord* bars, const float* high, const float* low, const float* close,
                    std::int32_t i) {
    return std::memcmp(&bars[i].high, high + i, sizeof(float)) == 0 &&
           std::memcmp(&bars[i].low, low + i, sizeof(float)) == 0 &&
           std::memcmp(&bars[i].close, close + i, sizeof(float)) == 0;
}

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

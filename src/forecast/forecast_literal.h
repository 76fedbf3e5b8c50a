#pragma once

#include <cstdint>

namespace rarere {

// End value of the least-squares line over the `length` elements that end at
// bar i, for every bar i from `first` on. first >= length - 1.
void ForecastLiteral(const float* series, std::int32_t barCount, std::int32_t first, std::int32_t length,
                     float* result);

// The same where the series is one number repeated at every bar.
void ForecastConstantLiteral(float sample, std::int32_t barCount, std::int32_t first, std::int32_t length,
                             float* result);

}  // namespace rarere

// Exponential average whose period grows with the index up to `period`.
#pragma once

#include <cstdint>

namespace rarere {

// Continues the average from `seed` at index `start` (start >= 1), or from
// values[0] when start <= 0, folding in indexes start + 1 ... end. The
// weight at index k is 2 / (min(k + 1, period) + 1). Returned unrounded.
double EmaAdvance(const float* values, float seed, std::int32_t start, std::int32_t end, std::int32_t period);

}  // namespace rarere

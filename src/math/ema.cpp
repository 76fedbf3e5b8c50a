/*
 * Folds values into a running exponential average one index at a time in double, either resuming
 * from a seed or starting at values[0].
 */
#include "math/ema.h"

namespace rarere {

double EmaAdvance(const float* values, float seed, std::int32_t start, std::int32_t end,
                  std::int32_t period) {
    double average;
    std::int64_t from;
    if (start >= 1) {
        average = seed;
        from = start;
    } else {
        // A negative end means there are no values, so values[0] is not read.
        if (end < 0) return 0.0;
        average = values[0];
        from = 0;
    }
    if (period <= 0) return average;
    // 64-bit indexes: k + 2 and period + 1 stay exact for any 32-bit input.
    const double longWeightOld = static_cast<double>(period) - 1.0;
    const double longDivisor = static_cast<double>(period) + 1.0;
    for (std::int64_t k = from + 1; k <= end; ++k) {
        const double twice = 2.0 * static_cast<double>(values[k]);
        // With period 3, index 1 gives (average + 2v) / 3, and index 2 already takes the fixed
        // form, (2 * average + 2v) / 4.
        if (k < static_cast<std::int64_t>(period) - 1) {
            average = (average * static_cast<double>(k) + twice) / static_cast<double>(k + 2);
        } else {
            average = (average * longWeightOld + twice) / longDivisor;
        }
    }
    return average;
}

}  // namespace rarere

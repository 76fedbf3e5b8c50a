/*
 * Fits a line afresh for every bar from first on and stores its end value; results before first
 * stay unwritten.
 */
#include "forecast/forecast_literal.h"

#include "math/linear_fit.h"

namespace rarere {

void ForecastLiteral(const float* series, std::int32_t barCount, std::int32_t first, std::int32_t length,
                     float* result) {
    // With length 5, bar 4 starts its window at 4 - 5 + 1 = 0, so a first below length - 1 would
    // give a negative start.
    for (std::int32_t i = first; i < barCount; ++i)
        result[i] = FitEndValue(series, i - length + 1, length).value;
}

void ForecastConstantLiteral(float sample, std::int32_t barCount, std::int32_t first, std::int32_t length,
                             float* result) {
    for (std::int32_t i = first; i < barCount; ++i)
        result[i] = FitEndValueConstant(sample, i - length + 1, length).value;
}

}  // namespace rarere

/*
 * Averages closes by summing each bar's window afresh in double, rounding once to float.
 */
#include "averages/close_average_literal.h"

namespace rarere {

void CloseAverageLiteral(const BarRecord* bars, std::int32_t barCount, std::int32_t first,
                         std::int32_t period, float* result) {
    const double divisor = period;
    for (std::int32_t i = first; i < barCount; ++i) {
        double sum = 0.0;
        // Newest close first: i = 5, period = 3 adds bars 5, 4, 3, so `first` must be at least
        // period - 1.
        for (std::int32_t j = i; j > i - period; --j) sum += bars[j].close;
        result[i] = static_cast<float>(sum / divisor);
    }
}

}  // namespace rarere

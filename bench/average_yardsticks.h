// Two loops that bound what a close average can cost, timed beside
// MYMACLOSE natively and in the DLL:
// - reading the closes only: each close read from its bar record as the
//   averages read it, no sums; once the bars outgrow the caches, no average
//   can run much faster;
// - a running-sum average over packed floats: the cheapest a moving average
//   can be (the closes side by side, one addition, one subtraction and one
//   division a bar). Its sums are slid, not summed afresh, so it gives the
//   fresh-sum bits only where its sums happen to be exact.
#pragma once

#include <cstdint>

#include "host/call_record.h"

namespace rarere::bench {

// Each close of bars[0 ... count - 1] read from its record, in four parts side
// by side with the bar 128 ahead asked for, as the averages do, and half of it
// written a bar.
inline void ReadClosesOnly(const BarRecord* bars, std::int32_t count, float* out) {
    constexpr std::int32_t kParts = 4, kAhead = 128;
    const std::int32_t part = count / kParts;
    for (std::int32_t i = 0; i < part; ++i) {
        for (std::int32_t p = 0; p < kParts; ++p) {
            const std::int32_t bar = p * part + i;
            if (bar + kAhead < count) __builtin_prefetch(&bars[bar + kAhead]);
            out[bar] = bars[bar].close * 0.5f;
        }
    }
    for (std::int32_t bar = kParts * part; bar < count; ++bar) out[bar] = bars[bar].close * 0.5f;
}

// out[i] for period - 1 <= i < count: a double sum slid along the packed
// closes, divided by the period, rounded to float.
inline void RunningSumAverage(const float* closes, std::int32_t count, std::int32_t period, float* out) {
    if (period < 1 || period > count) return;
    const double divisor = period;
    double sum = 0.0;
    for (std::int32_t j = 0; j < period; ++j) sum += static_cast<double>(closes[j]);
    out[period - 1] = static_cast<float>(sum / divisor);
    for (std::int32_t i = period; i < count; ++i) {
        sum += static_cast<double>(closes[i]) - static_cast<double>(closes[i - period]);
        out[i] = static_cast<float>(sum / divisor);
    }
}

}  // namespace rarere::bench

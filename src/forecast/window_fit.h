// Window kernels that compute many bars at once and give exactly the bits of
// the one-bar-at-a-time code: FitEndValue over every window of a fixed
// length, and the close average. The vector width follows ActiveKernelLevel().
#pragma once

#include <cstdint>

#include "host/call_record.h"

namespace rarere {

// out[i] := FitEndValue(series, i - n + 1, n).value for first <= i < end.
// Requires first >= n - 1 (no window starts before index 0).
void WindowEndValues(const float* series, std::int32_t first, std::int32_t end, std::int32_t n,
                     float* out);

// The same with the value of bar i written to into[i - first]: for callers
// that keep the values of a few bars in a buffer of their own.
void WindowEndValuesInto(const float* series, std::int32_t first, std::int32_t end, std::int32_t n,
                         float* into);

// The same over a series that holds `sample` at every index
// (FitEndValueConstant).
void WindowEndValuesConstant(float sample, std::int32_t first, std::int32_t end, std::int32_t n,
                             float* out);

// result[i] := the average of close over bars i - period + 1 ... i, summed
// newest first, for first <= i < end. Requires period >= 1, first >= period - 1.
void CloseAverages(const BarRecord* bars, std::int32_t first, std::int32_t end, std::int32_t period,
                   float* result);

}  // namespace rarere

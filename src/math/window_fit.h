// FitEndValue over every window of a fixed length, many bars at once, with
// exactly the bits of the one-bar-at-a-time code. The vector width follows
// ActiveKernelLevel(). FORCAST and the engine's band and channel fits use it.
#pragma once

#include <cstdint>

namespace rarere {

// out[i] := FitEndValue(series, i - n + 1, n).value for first <= i < end.
// Requires first >= n - 1 (no window starts before index 0).
void WindowEndValues(const float* series, std::int32_t first, std::int32_t end, std::int32_t n, float* out);

// The same with the value of bar i written to into[i - first]: for callers
// that keep the values of a few bars in a buffer of their own.
void WindowEndValuesInto(const float* series, std::int32_t first, std::int32_t end, std::int32_t n,
                         float* into);

// The same over a series that holds `sample` at every index
// (FitEndValueConstant).
void WindowEndValuesConstant(float sample, std::int32_t first, std::int32_t end, std::int32_t n, float* out);

}  // namespace rarere

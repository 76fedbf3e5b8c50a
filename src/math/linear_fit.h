// Least-squares line over a window of a series at integer abscissas, and its
// value at the window's last index.
#pragma once

#include <cstdint>

namespace rarere {

struct Line {
    float slope;
    float intercept;  // value at abscissa 0, not at the window's start
};

struct EndValue {
    bool fitted;
    float value;  // 0.0 when not fitted
};

// Sample k of `samples` lies at abscissa x0 + k; x0 >= 0 and n >= 2.
Line LinearFit(std::int32_t x0, const float* samples, std::int32_t n);

// The same fit where every one of the n samples is `sample`: a number
// argument stands for a series that repeats it.
Line LinearFitConstant(std::int32_t x0, float sample, std::int32_t n);

// Window of n elements of `series` starting at x0, clipped to index 0; its
// last index x0 + n - 1 must lie inside the series.
EndValue FitEndValue(const float* series, std::int32_t x0, std::int32_t n);

// out[i] := FitEndValue(series, 0, i + 1).value for 0 <= i < count, the
// windows growing from index 0, in one pass: the sums of window i + 1 are
// those of window i with one more sample added, in FitEndValue's order.
void GrowingEndValues(const float* series, std::int32_t count, float* out);

// FitEndValue over a series that holds `sample` at every index.
EndValue FitEndValueConstant(float sample, std::int32_t x0, std::int32_t n);

}  // namespace rarere

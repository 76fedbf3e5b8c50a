#include "math/linear_fit.h"

namespace rarere {
namespace {

struct WindowSums {
    double sx, sy, sxy, sxx;
};

// Sample y at abscissa x into the sums: the one order of the additions.
inline void AddSample(WindowSums& s, double x, double y) {
    s.sx += x;
    s.sy += y;
    s.sxy += y * x;
    s.sxx += x * x;
}

// The line through the sums of a window of n samples.
inline Line LineFromSums(const WindowSums& s, std::int32_t n) {
    const double count = n;
    const double slope = (count * s.sxy - s.sy * s.sx) / (count * s.sxx - s.sx * s.sx);
    const double intercept = (s.sy - slope * s.sx) / count;
    return Line{static_cast<float>(slope), static_cast<float>(intercept)};
}

// The line's value at abscissa `last`.
inline float ValueAt(const Line& line, std::int32_t last) {
    return static_cast<float>(static_cast<double>(last) * static_cast<double>(line.slope) +
                              static_cast<double>(line.intercept));
}

// Both fits add their samples in ascending order, which fixes their rounding.
template <typename SampleAt>
Line FitFromSamples(std::int32_t x0, std::int32_t n, SampleAt sampleAt) {
    WindowSums s{0.0, 0.0, 0.0, 0.0};
    for (std::int32_t k = 0; k < n; ++k) {
        const double x = static_cast<double>(x0 + k);
        AddSample(s, x, sampleAt(k));
    }
    return LineFromSums(s, n);
}

template <typename Fit>
EndValue ClippedEndValue(std::int32_t x0, std::int32_t n, Fit fit) {
    std::int32_t first = x0;
    std::int32_t length = n;
    if (x0 < 0) {
        // The last index x0 + n - 1 lies in the series, so n + x0 cannot overflow.
        length = n + x0;
        first = 0;
    }
    if (length < 2) return EndValue{false, 0.0f};
    return EndValue{true, ValueAt(fit(first, length), first + length - 1)};
}

}  // namespace

Line LinearFit(std::int32_t x0, const float* samples, std::int32_t n) {
    return FitFromSamples(x0, n, [samples](std::int32_t k) { return static_cast<double>(samples[k]); });
}

Line LinearFitConstant(std::int32_t x0, float sample, std::int32_t n) {
    return FitFromSamples(x0, n, [sample](std::int32_t) { return static_cast<double>(sample); });
}

EndValue FitEndValue(const float* series, std::int32_t x0, std::int32_t n) {
    return ClippedEndValue(x0, n, [series](std::int32_t first, std::int32_t length) {
        return LinearFit(first, series + first, length);
    });
}

EndValue FitEndValueConstant(float sample, std::int32_t x0, std::int32_t n) {
    return ClippedEndValue(x0, n, [sample](std::int32_t first, std::int32_t length) {
        return LinearFitConstant(first, sample, length);
    });
}

void GrowingEndValues(const float* series, std::int32_t count, float* out) {
    // With a NaN among the samples the payload that survives where two meet
    // depends on the order the compiler gave the operands: those windows are
    // left to FitEndValue itself. Without one every NaN is the default NaN.
    for (std::int32_t k = 0; k < count; ++k)
        if (series[k] != series[k]) {
            for (std::int32_t i = 0; i < count; ++i) out[i] = FitEndValue(series, 0, i + 1).value;
            return;
        }
    WindowSums s{0.0, 0.0, 0.0, 0.0};
    for (std::int32_t k = 0; k < count; ++k) {
        AddSample(s, static_cast<double>(k), static_cast<double>(series[k]));
        out[k] = k < 1 ? 0.0f : ValueAt(LineFromSums(s, k + 1), k);
    }
}

}  // namespace rarere

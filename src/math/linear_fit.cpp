#include "math/linear_fit.h"

namespace rarere {
namespace {

struct WindowSums {
    double sx, sy, sxy, sxx;
};

// Both fits share the order of the additions, which fixes their rounding.
template <typename SampleAt>
Line FitFromSamples(std::int32_t x0, std::int32_t n, SampleAt sampleAt) {
    WindowSums s{0.0, 0.0, 0.0, 0.0};
    for (std::int32_t k = 0; k < n; ++k) {
        const double x = static_cast<double>(x0 + k);
        const double y = sampleAt(k);
        s.sx += x;
        s.sy += y;
        s.sxy += y * x;
        s.sxx += x * x;
    }
    const double count = n;
    const double slope = (count * s.sxy - s.sy * s.sx) / (count * s.sxx - s.sx * s.sx);
    const double intercept = (s.sy - slope * s.sx) / count;
    return Line{static_cast<float>(slope), static_cast<float>(intercept)};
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
    const Line line = fit(first, length);
    const double last = static_cast<double>(first + length - 1);
    const double value = last * static_cast<double>(line.slope) + static_cast<double>(line.intercept);
    return EndValue{true, static_cast<float>(value)};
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

}  // namespace rarere

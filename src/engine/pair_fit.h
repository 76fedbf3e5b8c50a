// Two least-squares fits that share their window (the lower and the upper
// series of a pair), with their sums kept from bar to bar.
//
// While a window keeps its first bar, the next bar's window is the previous
// one plus one element at the end. Its fresh sums would add the same
// elements in the same order as the previous bar's sums did, and then that
// one element; so extending the kept sums by it gives exactly the fresh
// sums. When the first bar changes, the sums start again from it.
//
// Each sum and the line through it are written as the scalar fit writes
// them, operand for operand, so that even the choice between two NaN
// operands comes out as in FitEndValue.
#pragma once

#include <cstdint>

namespace rarere {

struct WindowSums {
    double sx, sy, sxy, sxx;
};

struct PairWindowSums {
    std::int64_t first;  // the window's first index; -1 while no sums are held
    std::int64_t last;   // the last index folded in
    WindowSums lower, upper;
};

constexpr PairWindowSums NoPairWindowSums() {
    return PairWindowSums{-1, -1, {0.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0}};
}

struct PairEnd {
    float lower, upper;
};

namespace pair_fit_detail {

inline void FoldIn(WindowSums& s, double x, double y) {
    s.sx += x;
    s.sy += y;
    s.sxy += y * x;
    s.sxx += x * x;
}

inline void FoldIn(PairWindowSums& s, const float* lower, const float* upper, std::int64_t index) {
    const double x = static_cast<double>(index);
    FoldIn(s.lower, x, static_cast<double>(lower[index]));
    FoldIn(s.upper, x, static_cast<double>(upper[index]));
    s.last = index;
}

inline float EndValue(const WindowSums& s, std::int64_t length, std::int64_t lastIndex) {
    const double count = static_cast<double>(length);
    const double slope = (count * s.sxy - s.sy * s.sx) / (count * s.sxx - s.sx * s.sx);
    const double intercept = (s.sy - slope * s.sx) / count;
    const float slopeHeld = static_cast<float>(slope);
    const float interceptHeld = static_cast<float>(intercept);
    const double last = static_cast<double>(lastIndex);
    const double value = last * static_cast<double>(slopeHeld) + static_cast<double>(interceptHeld);
    return static_cast<float>(value);
}

}  // namespace pair_fit_detail

// FitEndValue(lower, i - n + 1, n).value and FitEndValue(upper, i - n + 1, n).value,
// the window clipped to index 0 the same way; `sums` carries over to the next call.
inline PairEnd PairEndValues(PairWindowSums& sums, const float* lower, const float* upper,
                             std::int64_t i, std::int64_t n) {
    using namespace pair_fit_detail;
    const std::int64_t x0 = i - n + 1;
    const std::int64_t first = x0 < 0 ? 0 : x0;
    const std::int64_t length = i - first + 1;
    if (length < 2) return PairEnd{0.0f, 0.0f};
    if (sums.first != first || sums.last != i - 1) {
        sums = NoPairWindowSums();
        sums.first = first;
        for (std::int64_t j = first; j < i; ++j) FoldIn(sums, lower, upper, j);
    }
    FoldIn(sums, lower, upper, i);
    return PairEnd{EndValue(sums.lower, length, i), EndValue(sums.upper, length, i)};
}

}  // namespace rarere

// Sums of the abscissas of a window in closed form, and when they are exact.
//
// Everything here has internal linkage, for the same reason as simd/lanes.h.
#pragma once

#include <cstdint>

namespace rarere {
namespace {

// Sums of the abscissas x0 ... x0 + n - 1 in closed form, the same doubles
// as the scalar loop's while the exact Sxx is at most 2^52 (docs/fast-paths.md,
// "Abscissa sums in closed form"):
//   Sx  = n*x0 + n(n-1)/2
//   Sxx = (n*(x0*x0) + x0*n(n-1)) + (n-1)n(2n-1)/6
// Sxx grows with x0: a plan for a call's last window holds for all of them.
//
// The fits divide by the spread n*Sxx - Sx*Sx, which is n^2(n^2-1)/12 for
// every window of n bars. Where n times the last window's Sxx is at most
// 2^53, both products are integers within 2^53 (Sx*Sx <= n*Sxx), so the
// doubles give that constant exactly for every window.
struct AbscissaSums {
    bool closedForm;
    double half;   // n(n-1)/2
    double pairs;  // n(n-1)
    double cubes;  // (n-1)n(2n-1)/6
    bool constantSpread;
    double spread;  // n^2(n^2-1)/12 where constantSpread, else 0.0
};

inline AbscissaSums PlanAbscissaSums(std::int32_t n, std::int64_t lastX0) {
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 52;
    const std::uint64_t count = static_cast<std::uint64_t>(n);
    const std::uint64_t x0 = static_cast<std::uint64_t>(lastX0);
    const std::uint64_t pairs = count * (count - 1);  // n < 2^31: below 2^62
    std::uint64_t cubesTimesSix = 0, squares = 0, scaledSquares = 0, cross = 0, total = 0;
    bool overflow = __builtin_mul_overflow(pairs, 2 * count - 1, &cubesTimesSix);
    overflow |= __builtin_mul_overflow(x0, x0, &squares);
    overflow |= __builtin_mul_overflow(count, squares, &scaledSquares);
    overflow |= __builtin_mul_overflow(x0, pairs, &cross);
    overflow |= __builtin_add_overflow(scaledSquares, cross, &total);
    overflow |= __builtin_add_overflow(total, cubesTimesSix / 6, &total);
    if (overflow || total > kLimit) return AbscissaSums{false, 0.0, 0.0, 0.0, false, 0.0};
    std::uint64_t scaledTotal = 0;
    const bool exactSpread = !__builtin_mul_overflow(count, total, &scaledTotal) && scaledTotal <= 2 * kLimit;
    // n^2(n^2-1)/12 = n * pairs * (n+1) / 12 <= n * Sxx here: below 2^53.
    const double spread = exactSpread ? static_cast<double>(count * pairs * (count + 1) / 12) : 0.0;
    // Each is at most 2 * Sxx <= 2^53: converted exactly.
    return AbscissaSums{true,
                        static_cast<double>(pairs / 2),
                        static_cast<double>(pairs),
                        static_cast<double>(cubesTimesSix / 6),
                        exactSpread,
                        spread};
}

// Sx and Sxx of the windows whose first abscissas are the lanes of `first`
// (whole numbers), in the closed forms that PlanAbscissaSums has found exact.
template <class V>
inline void ClosedFormAbscissaSums(const AbscissaSums& plan, typename V::D count, typename V::D first,
                                   typename V::D& sx, typename V::D& sxx) {
    sx = V::Add(V::Mul(count, first), V::Set(plan.half));
    sxx = V::Add(V::Add(V::Mul(count, V::Mul(first, first)), V::Mul(first, V::Set(plan.pairs))),
                 V::Set(plan.cubes));
}

}  // namespace
}  // namespace rarere

/*
 * Holds the numeric kernels to hand-worked values and to one another. FitEndValue is pinned by a
 * table first and then serves as the reference for the prefix version and the constant-series
 * version. The moving average, the number conversion and the exactness test are driven by rows of
 * inputs and expected answers, and the last test compares a planned divisor with one summed by a
 * plain loop. Many comparisons go through Bits, so a rounding difference or a changed NaN payload
 * fails.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "host/number_arg.h"
#include "math/abscissa_sums.h"
#include "math/ema.h"
#include "math/exact_sums.h"
#include "math/linear_fit.h"
#include "test_support.h"

namespace rarere {
namespace {

using testing::Bits;

// The window covers indices x0 to x0 + n - 1; a row that fits no line expects the value 0.
struct FitCase {
    const char* name;
    std::vector<float> series;
    std::int32_t x0, n;
    bool fitted;
    float value;
};

TEST(FitEndValue, WorkedExamples) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> padded = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 21, 23, 25};
    // A window that begins before index 0 loses that part: x0 -2 with n 5 covers -2 to 2 and keeps
    // 0 to 2. The samples 1, 2, 4 give slope 3/2 and intercept 5/6, so the line ends at 5/6 + 2 *
    // 3/2 = 23/6.
    const FitCase cases[] = {
        {"line through 21, 23, 25 at 10..12", padded, 10, 3, true, 25.0f},
        {"clipped to 1, 2, 4", {1, 2, 4}, -2, 5, true, 23.0f / 6.0f},
        {"clipped to two points", {5, 7}, -3, 5, true, 7.0f},
        {"wholly before index 0", {5, 7, 9, 11, 13}, -5, 5, false, 0.0f},
        {"one element", {5, 7, 9}, 1, 1, false, 0.0f},
        {"negative length", {5, 7, 9}, 2, -1, false, 0.0f},
        {"two points end at the second", {3, 8}, 0, 2, true, 8.0f},
    };
    for (const FitCase& c : cases) {
        const EndValue end = FitEndValue(c.series.data(), c.x0, c.n);
        EXPECT_EQ(end.fitted, c.fitted) << c.name;
        EXPECT_EQ(Bits(end.value), Bits(c.value)) << c.name << ": " << end.value;
    }
    // A NaN sample does not count as a failed fit: fitted stays true and the NaN shows only in the
    // value.
    const std::vector<float> withNan = {1, nan, 3};
    const EndValue end = FitEndValue(withNan.data(), 0, 3);
    EXPECT_TRUE(end.fitted);
    EXPECT_TRUE(std::isnan(end.value));
}

TEST(LinearFit, ReportsSingleSlopeAndInterceptAtAbscissaZero) {
    const std::vector<float> samples = {1, 2, 4};
    const Line line = LinearFit(0, samples.data(), 3);
    EXPECT_EQ(Bits(line.slope), Bits(1.5f));
    EXPECT_EQ(Bits(line.intercept), Bits(static_cast<float>(5.0 / 6.0)));
}

TEST(FitEndValue, ExactLineFarFromIndexZero) {
    // 2j + 1 is exact in every sum, so only the rounding of slope and
    // intercept could move the end value; both are exact here too.
    std::vector<float> series(5000);
    for (int j = 0; j < 5000; ++j) series[j] = static_cast<float>(2 * j + 1);
    for (int n : {2, 3, 14, 60}) {
        for (int i : {n - 1, 1234, 4999}) {
            EXPECT_EQ(FitEndValue(series.data(), i - n + 1, n).value, static_cast<float>(2 * i + 1))
                << "n " << n << " i " << i;
        }
    }
}

TEST(GrowingEndValues, MatchesFitEndValueOverEachPrefix) {
    const float inf = std::numeric_limits<float>::infinity();
    // Two quiet NaNs that differ in sign and payload. Prefixes ending at indices 4 to 10 hold only
    // the first and later ones hold both, so the growing version must pass on the same NaN as a
    // fresh fit.
    const float nanA = std::bit_cast<float>(0x7fc00001u), nanB = std::bit_cast<float>(0xffc12345u);
    struct Case {
        const char* name;
        std::vector<float> series;
    };
    std::vector<float> walk(28), large(28), zigzag(28);
    for (int k = 0; k < 28; ++k) {
        walk[k] = 100.0f + 0.37f * static_cast<float>(k % 7) - 0.11f * static_cast<float>(k);
        // Neighbours nearly cancel, yet their products with the index outgrow a float: 2 * 3e38 is
        // 6e38, above the maximum of about 3.4e38.
        large[k] = 3e38f * (k % 2 == 0 ? 1.0f : -0.9f);
        zigzag[k] = k % 3 == 0 ? 1e-30f : -2.5f * static_cast<float>(k);
    }
    std::vector<float> infinities = walk, twoNans = walk, nanFirst = walk;
    infinities[5] = inf;
    infinities[9] = -inf;
    twoNans[4] = nanA;
    twoNans[11] = nanB;
    nanFirst[0] = nanB;
    const Case cases[] = {
        {"walk", walk},
        {"overflowing sums", large},
        {"tiny and negative", zigzag},
        {"infinities", infinities},
        {"two NaN payloads", twoNans},
        {"a NaN at index 0", nanFirst},
        {"two samples", {3, 8}},
        {"one sample", {5}},
    };
    for (const Case& c : cases) {
        const auto count = static_cast<std::int32_t>(c.series.size());
        std::vector<float> out(c.series.size());
        GrowingEndValues(c.series.data(), count, out.data());
        for (std::int32_t i = 0; i < count; ++i)
            EXPECT_EQ(Bits(out[i]), Bits(FitEndValue(c.series.data(), 0, i + 1).value))
                << c.name << " bar " << i;
    }
}

TEST(FitEndValueConstant, MatchesARepeatedSeries) {
    for (float sample : {0.0f, 3.25f, -7.1f, 1e30f, 1e-30f}) {
        const std::vector<float> series(300, sample);
        for (int n : {2, 5, 31}) {
            // Each window lies inside the 300 samples; n 31 with i 100 starts at 70. The shortcut
            // must repeat the fit's rounding, not merely come close to the sample.
            for (int i : {n - 1, 100, 299}) {
                EXPECT_EQ(Bits(FitEndValueConstant(sample, i - n + 1, n).value),
                          Bits(FitEndValue(series.data(), i - n + 1, n).value));
            }
        }
    }
}

// The seed stands for the average at index start, and end is the last index folded in. At start 0
// or below the seed is dropped and the first sample takes its place.
struct EmaCase {
    const char* name;
    float seed;
    std::int32_t start, end, period;
    double expected;
};

TEST(EmaAdvance, WorkedExamples) {
    const std::vector<float> values = {10, 13, 16};
    // The rows agree with a weight of 2 / (min(period, i + 1) + 1) for the sample at index i. With
    // period 60, index 1 gives 10 + 2/3 * 3 = 12 and index 2 gives 12 + 1/2 * 4 = 14. With period
    // 2 the weight stays at 2/3, so the end is (12 + 2 * 16) / 3.
    const EmaCase cases[] = {
        {"from the beginning", 0.0f, 0, 2, 60, 14.0},
        {"continued from a seed", 12.0f, 1, 2, 60, 14.0},
        {"seed ignored at start 0", 7.5f, 0, 2, 60, 14.0},
        {"seed ignored at start -1", 7.5f, -1, 2, 60, 14.0},
        {"period 2", 0.0f, 0, 2, 2, (12.0 + 32.0) / 3.0},
        {"period 1 gives the last sample", 0.0f, 0, 2, 1, 16.0},
        {"start -1 end 0", 0.0f, -1, 0, 60, 10.0},
        {"end before the series", 0.0f, 0, -1, 60, 0.0},
        {"period 0 from the beginning", 0.0f, 0, 2, 0, 10.0},
        {"negative period from a seed", 4.5f, 1, 2, -3, 4.5},
        {"end equal to start", 4.5f, 5, 5, 60, 4.5},
    };
    // The row with start and end both 5 lies past the three samples, so the seed must come back
    // without a read of values.
    for (const EmaCase& c : cases)
        EXPECT_EQ(EmaAdvance(values.data(), c.seed, c.start, c.end, c.period), c.expected) << c.name;
}

TEST(EmaAdvance, ContinuingEqualsOneCallFromTheStart) {
    // The weight depends on the absolute index, not on how many samples one
    // call folds in, so bar-by-bar continuation with an unrounded seed is
    // the same as a single call while the seed holds the exact value.
    const std::vector<float> values = {10, 13, 16, 8, 12};
    // The average runs 10, 12, 14, 11, 11.5, with the weight held at 1/2 from index 2 on.
    const double whole = EmaAdvance(values.data(), 0.0f, 0, 4, 3);
    const double first = EmaAdvance(values.data(), 0.0f, 0, 1, 3);  // 12, exact in float
    EXPECT_EQ(EmaAdvance(values.data(), static_cast<float>(first), 1, 4, 3), whole);
}

TEST(NumberArgument, TruncatesTowardZeroAndRefusesWhatDoesNotFit) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        // 2147483520 is the largest float below 2^31, where floats are 128 apart. -2^31 would fit
        // an int32 but gives 0, which keeps the accepted range symmetric. 4294967808 is 2^32 +
        // 512, so a conversion that wrapped would give 512 instead of 0.
        float in;
        std::int32_t out;
    } cases[] = {
        {3.9f, 3},
        {-3.9f, -3},
        {0.7f, 0},
        {-0.7f, 0},
        {5.9f, 5},
        {2147483520.0f, 2147483520},
        {-2147483520.0f, -2147483520},
        {2147483648.0f, 0},
        {-2147483648.0f, 0},
        {4294967808.0f, 0},
        {1e30f, 0},
        {-1e30f, 0},
        {inf, 0},
        {-inf, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {1e-45f, 0},
    };
    for (const auto& c : cases) {
        const float data[1] = {c.in};
        EXPECT_EQ(NumberArgument(data), c.out) << c.in;
    }
}

// Sliding window sums are taken only where every step is provably exact.
TEST(SumsAreExact, DecidesFromTheMagnitudes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::vector<float> values;
        // The rows agree with terms * max(maxAbscissa, 1) * largest magnitude staying within 2^51
        // ulps of the smallest nonzero one. Among the prices that is 64 with ulp 2^-17, which
        // allows 2^34, about 1.7e10; 32 * 1e6 * 127.75 is about 4.1e9.
        double terms, maxAbscissa;
        bool exact;
    };
    const Case cases[] = {
        {"all zero", {0.0f, -0.0f, 0.0f}, 32, 1e9, true},
        {"no values", {}, 32, 1e9, true},
        {"prices of one binade", {100.25f, 101.5f, 127.75f, 64.0f}, 32, 1e6, true},
        {"a NaN", {100.0f, nan}, 32, 1.0, false},
        {"an infinity", {-inf, 100.0f}, 32, 1.0, false},
        {"a tiny price beside large ones", {1000.0f, 1e-9f}, 32, 1.0, false},
        // the ulp of 1 is 2^-23, so 2^51 * g = 2^28 terms of magnitude 1
        {"at the bound", {1.0f, -1.0f}, 0x1p28, 1.0, true},
        {"just over it", {1.0f, -1.0f}, 0x1p28, 1.0 + 0x1p-20, false},
        {"an abscissa below 1 counts as 1", {1.0f}, 0x1p28, 0.25, true},
        // subnormals have the ulp of the smallest normals, 2^-149: bound 2^-98
        {"subnormals at the bound", {0x1p-149f, 0x1p-100f}, 4, 1.0, true},
        {"subnormals over it", {0x1p-149f, 0x1p-100f}, 8, 1.0, false},
    };
    for (const Case& c : cases) {
        // Values are folded in one at a time. The infinity comes first in its row, so a finite
        // value after it must not bring exactness back.
        MagnitudeRange range = kNoMagnitudes;
        for (float v : c.values) range = Include(range, v);
        EXPECT_EQ(SumsAreExact(range, c.terms, c.maxAbscissa), c.exact) << c.what;
    }
}

// The divisor of a fit's slope, n * Sxx - Sx * Sx, from the sums of the
// literal loop, for the window of n abscissas from x0.
double LoopSpread(std::int32_t n, std::int64_t x0) {
    double sx = 0.0, sxx = 0.0;
    for (std::int32_t k = 0; k < n; ++k) {
        const double x = static_cast<double>(x0 + k);
        sx += x;
        sxx += x * x;
    }
    return static_cast<double>(n) * sxx - sx * sx;
}

// The spread is the same for every window only while n * Sxx of the last
// window stays within 2^53; one window further the doubles already miss it.
TEST(PlanAbscissaSums, TakesTheSpreadAsConstantOnlyWhereTheDoublesGiveIt) {
    struct Case {
        std::int32_t n;
        std::int64_t lastX0;
        bool constant;
        double spread;  // n^2(n^2-1)/12
    };
    const Case cases[] = {
        {30, 0, true, 67425.0},        {30, 1000, true, 67425.0},   {30, 3163527, true, 67425.0},
        {30, 3163528, false, 67425.0}, {11, 8627837, true, 1210.0}, {11, 8627838, false, 1210.0},
        {11, 17255674, false, 1210.0},
    };
    for (const Case& c : cases) {
        const AbscissaSums plan = PlanAbscissaSums(c.n, c.lastX0);
        ASSERT_TRUE(plan.closedForm) << c.n << " " << c.lastX0;
        EXPECT_EQ(plan.constantSpread, c.constant) << c.n << " " << c.lastX0;
        if (c.constant) {
            EXPECT_EQ(plan.spread, c.spread);
            for (std::int64_t x0 : {std::int64_t{0}, std::int64_t{1}, c.lastX0 / 2, c.lastX0})
                EXPECT_EQ(std::bit_cast<std::uint64_t>(LoopSpread(c.n, x0)),
                          std::bit_cast<std::uint64_t>(plan.spread))
                    << c.n << " " << x0;
        } else {
            // Beyond 2^53 doubles are at least 2 apart, so both products can be rounded before the
            // subtraction. The flag is therefore not mere caution: here the loop really yields
            // another number.
            EXPECT_NE(LoopSpread(c.n, c.lastX0), c.spread) << c.n << " " << c.lastX0;
        }
    }
}

}  // namespace
}  // namespace rarere

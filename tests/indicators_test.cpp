/*
 * Checks the moving average and forecast exports, with the averages' companion functions, against
 * results worked out by hand. Each test builds a HostCall over some bars, places the arguments
 * with its setters, passes Record() to an export and then looks at both the returned index and the
 * result array. An accepted call answers the first index it can fill, and everything below that
 * must still hold the host's fill; a refused call answers -1 and leaves the whole array alone.
 * Tables of expected values are compared by bits, so a change in rounding fails a test.
 */
#include <gtest/gtest.h>

#include <limits>

#include "host/exports.h"
#include "test_support.h"

namespace rarere {
namespace {

using testing::Bits;
using testing::HostCall;
using testing::Untouched;

// Its value is never compared: ExpectResult replaces each entry below the first valid index with
// Untouched().
constexpr float kUntouched = 0.0f;  // placeholder in expectation tables
// The eight closes add up to 128, so the average over all of them is exactly 16.
const std::vector<float> kCloses = {1, 1, 2, 4, 8, 16, 32, 64};

// Elements before `first` must hold the host's fill; the rest the expected values.
void ExpectResult(const std::vector<float>& result, std::size_t first, const std::vector<float>& expected,
                  const char* name) {
    // Stops here when the lengths differ, since the loop indexes both vectors by the size of
    // result.
    ASSERT_EQ(result.size(), expected.size()) << name;
    for (std::size_t i = 0; i < result.size(); ++i) {
        const float want = i < first ? Untouched() : expected[i];
        EXPECT_EQ(Bits(result[i]), Bits(want)) << name << " element " << i << " = " << result[i];
    }
}

void ExpectUntouched(const std::vector<float>& result, const char* name) {
    // With first equal to the size, every element is held against the fill. The result passed as
    // expected only satisfies the length check.
    ExpectResult(result, result.size(), result, name);
}

TEST(MovingAverage, WorkedExamples) {
    // Each entry is the mean of three closes ending at that index: (1 + 1 + 2) / 3 at index 2, and
    // (16 + 32 + 64) / 3 at index 7.
    const std::vector<float> avg3 = {kUntouched, kUntouched, 1.3333334f, 2.3333333f,
                                     4.6666665f, 9.333333f,  18.666666f, 37.333332f};
    HostCall close(testing::BarsFromCloses(kCloses));
    close.NumberArg1(3);
    EXPECT_EQ(MYMACLOSE(close.Record()), 2);
    ExpectResult(close.result, 2, avg3, "MYMACLOSE 3");

    HostCall truncated(testing::BarsFromCloses(kCloses));
    // The period is cut to a whole number and not rounded, so 3.9 must give the same bits as 3.
    truncated.NumberArg1(3.9f);
    EXPECT_EQ(MYMACLOSE(truncated.Record()), 2);
    ExpectResult(truncated.result, 2, avg3, "MYMACLOSE 3.9");

    // The values of argument 1 are never read, only where its valid part begins.
    HostCall var(testing::BarsFromCloses(kCloses));
    // The first index is 4 + 3 - 1 = 6, and the value there is (8 + 16 + 32) / 3, taken from the
    // closes and not from the -99 series.
    var.SeriesArg1(std::vector<float>(8, -99.0f), 4).NumberArg2(3);
    EXPECT_EQ(MYMAVAR(var.Record()), 6);
    ExpectResult(var.result, 6, avg3, "MYMAVAR start 4");

    HostCall beyond(testing::BarsFromCloses(kCloses));
    // Here 6 + 3 - 1 gives 8, one past the last bar. The call is still accepted and answers 8, but
    // it has nothing to write.
    beyond.SeriesArg1(std::vector<float>(8, 0.0f), 6).NumberArg2(3);
    EXPECT_EQ(MYMAVAR(beyond.Record()), 8);
    ExpectUntouched(beyond.result, "MYMAVAR start 6");

    HostCall whole(testing::BarsFromCloses(kCloses));
    whole.NumberArg1(8);
    EXPECT_EQ(MYMACLOSE(whole.Record()), 7);
    EXPECT_EQ(whole.result[7], 16.0f);
}

TEST(MovingAverage, SumsNewestBarFirst) {
    // Newest first: 1e17 + 1 loses the 1, then -1e17 + 1 leaves 1. Oldest
    // first would give 0: the order of the additions is part of the result.
    HostCall call(testing::BarsFromCloses({1.0f, -1e17f, 1.0f, 1e17f}));
    // Four bars make a single window, and the 1 that survives the additions is divided by 4. Near
    // 1e17 even doubles lie 16 apart, which is why adding 1 there has no effect.
    call.NumberArg1(4);
    EXPECT_EQ(MYMACLOSE(call.Record()), 3);
    EXPECT_EQ(call.result[3], 0.25f);
}

// The three flags say which arguments are present. A present argument 1 is always given as eight
// elements, and arg1Start decides how the export sees it: -1 for a number, 0 or more for a series.
struct RefusalCase {
    const char* name;
    std::int32_t (*exportFn)(const CallRecord*);
    bool arg1, arg2, arg3;
    std::int32_t arg1Start;
    float period;  // placed in the export's period argument
    std::int32_t expected;
};

TEST(MovingAverage, RefusalsAndCompanions) {
    // The companions answer the truncated period less one, so 5.9 gives 4 and -2 gives -3. A
    // period that doesn't fit 32 bits gives -1. A missing period argument gives 0, which keeps it
    // apart from period 0 with its -1.
    const RefusalCase cases[] = {
        {"MYMACLOSE no arg1", MYMACLOSE, false, false, false, -1, 3, -1},
        {"MYMACLOSE series arg1", MYMACLOSE, true, false, false, 0, 3, -1},
        {"MYMACLOSE arg2 present", MYMACLOSE, true, true, false, -1, 3, -1},
        {"MYMACLOSE period 0.5", MYMACLOSE, true, false, false, -1, 0.5f, -1},
        {"MYMACLOSE period -2", MYMACLOSE, true, false, false, -1, -2, -1},
        {"MYMACLOSE period 2^32+512", MYMACLOSE, true, false, false, -1, 4294967808.0f, -1},
        {"MYMAVAR no arg1", MYMAVAR, false, true, false, 0, 3, -1},
        {"MYMAVAR no arg2", MYMAVAR, true, false, false, 0, 3, -1},
        {"MYMAVAR number arg1", MYMAVAR, true, true, false, -1, 3, -1},
        {"MYMAVAR arg3 present", MYMAVAR, true, true, true, 0, 3, -1},
        {"MYMAVAR period 0", MYMAVAR, true, true, false, 0, 0, -1},
        {"MYMAVAR start + period beyond 2^31", MYMAVAR, true, true, false, INT32_MAX, 2, -1},
        {"MYMAVAR start 2^31-1, period 1", MYMAVAR, true, true, false, INT32_MAX, 1, INT32_MAX},
        {"MYMACLOSE_CALC_PREV 3", MYMACLOSE_CALC_PREV, true, false, false, -1, 3, 2},
        {"MYMACLOSE_CALC_PREV no arg1", MYMACLOSE_CALC_PREV, false, false, false, -1, 3, 0},
        {"MYMACLOSE_CALC_PREV series arg1", MYMACLOSE_CALC_PREV, true, false, false, 0, 3, 0},
        {"MYMACLOSE_CALC_PREV ignores arg2", MYMACLOSE_CALC_PREV, true, true, false, -1, 3, 2},
        {"MYMACLOSE_CALC_PREV period 0.5", MYMACLOSE_CALC_PREV, true, false, false, -1, 0.5f, -1},
        {"MYMACLOSE_CALC_PREV period -2", MYMACLOSE_CALC_PREV, true, false, false, -1, -2, -3},
        {"MYMACLOSE_CALC_PREV period -2^31", MYMACLOSE_CALC_PREV, true, false, false, -1, -2147483648.0f, -1},
        {"MYMAVAR_CALC_PREV 5.9", MYMAVAR_CALC_PREV, true, true, false, 7, 5.9f, 4},
        {"MYMAVAR_CALC_PREV only arg2", MYMAVAR_CALC_PREV, false, true, true, -1, 5.9f, 4},
        {"MYMAVAR_CALC_PREV no arg2", MYMAVAR_CALC_PREV, true, false, false, 0, 5.9f, 0},
        {"MYMAVAR_CALC_PREV period 0", MYMAVAR_CALC_PREV, true, true, false, 0, 0, -1},
    };
    for (const RefusalCase& c : cases) {
        HostCall call(testing::BarsFromCloses(kCloses));
        // The MYMACLOSE pair takes its period from argument 1, the MYMAVAR pair from argument 2.
        const bool periodIsArg1 = c.exportFn == MYMACLOSE || c.exportFn == MYMACLOSE_CALC_PREV;
        if (c.arg1)
            call.SeriesArg1(std::vector<float>(8, periodIsArg1 ? c.period : 1.0f), c.arg1Start);
        else
            call.record.arg1Start = c.arg1Start;
        // For the MYMACLOSE pair this is a surplus argument: the export must refuse it, while its
        // companion ignores it.
        if (c.arg2) call.NumberArg2(periodIsArg1 ? 3.0f : c.period);
        if (c.arg3) call.NumberArg3(1);
        EXPECT_EQ(c.exportFn(call.Record()), c.expected) << c.name;
        // Holds for the accepted rows too: companions write nothing, and the MYMAVAR row that
        // answers INT32_MAX starts far beyond the eight elements.
        ExpectUntouched(call.result, c.name);
    }
}

// Each expected value is the least-squares line through the last N elements, taken at the newest.
// For 1, 2, 4 the mean is 7/3 and the slope 1.5, so the line ends at 3.8333333. With N 2 the line
// passes through both points and returns the element itself; N 6 over five elements answers 5 and
// writes nothing.
TEST(Forecast, WorkedExamples) {
    const std::vector<float> series = {1, 2, 4, 8, 16};
    const std::vector<BarRecord> bars = testing::BarsFromCloses({9, 9, 9, 9, 9});  // never read
    const struct {
        float n;
        std::int32_t first;
        std::vector<float> expected;
    } cases[] = {
        {3, 2, {0, 0, 3.8333333f, 7.6666665f, 15.333333f}},
        {3.7f, 2, {0, 0, 3.8333333f, 7.6666665f, 15.333333f}},
        {2, 1, {0, 2, 4, 8, 16}},
        {5, 4, {0, 0, 0, 0, 13.4f}},
        {6, 5, {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        HostCall call(bars);
        call.SeriesArg1(series, 0).NumberArg2(c.n);
        EXPECT_EQ(FORCAST(call.Record()), c.first) << "N " << c.n;
        ExpectResult(call.result, static_cast<std::size_t>(c.first), c.expected, "FORCAST");
    }
}

// Every row changes one thing about a call that would otherwise be accepted. For N 2^32 + 512,
// keeping just the low 32 bits would leave 512, a length that is not refused.
TEST(Forecast, RefusesAndWritesNothing) {
    const struct {
        const char* name;
        bool arg1, arg2, arg3;
        float n;
    } cases[] = {
        {"no arg1", false, true, false, 3},
        {"no arg2", true, false, false, 3},
        {"arg3 present", true, true, true, 3},
        {"N 0.5", true, true, false, 0.5f},
        {"N -4", true, true, false, -4},
        {"N 1: no line through one element", true, true, false, 1},
        {"N NaN", true, true, false, std::numeric_limits<float>::quiet_NaN()},
        {"N 2^32 + 512", true, true, false, 4294967808.0f},
    };
    for (const auto& c : cases) {
        HostCall call(testing::BarsFromCloses({1, 2, 3, 4, 5}));
        if (c.arg1) call.SeriesArg1({1, 2, 4, 8, 16}, 0);
        if (c.arg2) call.NumberArg2(c.n);
        if (c.arg3) call.NumberArg3(1);
        EXPECT_EQ(FORCAST(call.Record()), -1) << c.name;
        ExpectUntouched(call.result, c.name);
    }
}

TEST(Forecast, WindowsStartInsideTheValidPart) {
    std::vector<float> series(40);
    // The series is a straight line, so the fit over any window must end exactly on the element
    // itself.
    for (int j = 0; j < 40; ++j) series[j] = static_cast<float>(2 * j + 1);
    HostCall call(testing::RandomWalk(3, 40, 100));
    call.SeriesArg1(series, 10).NumberArg2(5);
    // The first full window covers elements 10 to 14.
    EXPECT_EQ(FORCAST(call.Record()), 14);
    for (int i = 0; i < 40; ++i) {
        if (i < 14)
            EXPECT_EQ(Bits(call.result[i]), Bits(Untouched())) << i;
        else
            EXPECT_EQ(call.result[i], static_cast<float>(2 * i + 1)) << i;
    }
    HostCall far(testing::RandomWalk(3, 40, 100));
    // INT32_MAX - 2 + 5 - 1 is two more than a signed 32-bit index can hold, so the call must be
    // refused and not wrap to a negative index.
    far.SeriesArg1(series, INT32_MAX - 2).NumberArg2(5);
    EXPECT_EQ(FORCAST(far.Record()), -1);
    ExpectUntouched(far.result, "start + N beyond 2^31");
}

// A number argument has to act as a series holding that number everywhere. Both calls are compared
// bit by bit, including the six elements below the first index, which keep the same fill in each.
TEST(Forecast, NumberArgumentIsEverySample) {
    const int count = 50;
    HostCall number(testing::RandomWalk(5, count, 10));
    number.NumberArg1(2.7f).NumberArg2(7);  // arg1 is one element: no read beyond it
    HostCall repeated(testing::RandomWalk(5, count, 10));
    repeated.SeriesArg1(std::vector<float>(count, 2.7f), 0).NumberArg2(7);
    EXPECT_EQ(FORCAST(number.Record()), 6);
    EXPECT_EQ(FORCAST(repeated.Record()), 6);
    for (int i = 0; i < count; ++i) EXPECT_EQ(Bits(number.result[i]), Bits(repeated.result[i])) << i;
}

}  // namespace
}  // namespace rarere

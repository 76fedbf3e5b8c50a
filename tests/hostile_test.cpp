// Calls no sensible host makes but some host will: prices that are not
// numbers, bar counts of zero or less, periods and starts at and beyond the
// signed 32-bit range. Each export must give an allowed value, write only
// what it may, and return. Every array here has exactly the size the host
// owes, so the sanitizer build reports any access past an end.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/pass_resume.h"
#include "host/exports.h"
#include "engine/store.h"
#include "test_support.h"

namespace rarere {
namespace {

using testing::AccessorEntry;
using testing::Bits;
using testing::kAccessors;
using testing::Untouched;

// A NaN compares false with every number, so a range check written as "refuse when too small or
// too large" would let it through; the tables below expect it to be refused.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Positive but far below one, so truncation to an integer turns it into period 0.
constexpr float kDenormal = std::numeric_limits<float>::denorm_min();
constexpr float kLargest = std::numeric_limits<float>::max();
// Floats just below 2^31 lie 128 apart, so this is 2^31 - 128. As a period it still fits a signed
// 32-bit integer, and the index it leads to is 2147483519.
constexpr float kBelow2To31 = 2147483520.0f;  // the largest float below 2^31
constexpr float k2To31 = 2147483648.0f;       // what 2^31 - 1 becomes as a float
// This is 2^32 + 512. A conversion that kept only the low 32 bits would turn it into the plausible
// period 512, so a refusal shows that the range was checked on the float itself.
constexpr float kBeyond2To32 = 4294967808.0f;
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

using ExportFn = std::int32_t(RARERE_CALL*)(const CallRecord*);

// An argument as the host passes it: absent, a number (one element), or a
// series of barCount elements that all hold `value`.
struct Arg {
    // The kind decides how many elements Fill allocates, and a default Arg is an absent one, which
    // reaches the export as a null pointer.
    enum Kind { kAbsent, kNumber, kSeries } kind = kAbsent;
    float value = 0.0f;
};
constexpr Arg kNone{};
constexpr Arg Number(float value) { return {Arg::kNumber, value}; }
constexpr Arg Series(float value) { return {Arg::kSeries, value}; }

// Converting a negative count straight to size_t would ask for a huge array, so counts below zero
// own no elements, just as zero does.
std::size_t Elements(std::int32_t barCount) { return barCount < 0 ? 0 : static_cast<std::size_t>(barCount); }

// A record over arrays of exactly the owed sizes, result filled with Untouched().
struct ExactCall {
    // The pointers in record lead into the vectors beside it. A copied ExactCall would still point
    // at the arrays of the original, so use each object where it was built, and set the pointer
    // again after changing a vector.
    CallRecord record;
    std::vector<BarRecord> bars;
    std::vector<float> arg1, arg2, arg3, result;

    // The default start of -1 marks argument 1 as a number; a start of 0 or more marks it as a
    // series. The start is stored as given, so a test can pair any start with any kind of
    // argument.
    ExactCall(std::vector<BarRecord> callBars, std::int32_t barCount, std::int32_t arg1Start = -1,
              Arg a1 = kNone, Arg a2 = kNone, Arg a3 = kNone)
        : bars(std::move(callBars)) {
        // The resize cuts surplus bars or appends default ones until the array has the owed
        // length. It has to come before bars.data() is taken, because growing may move the array.
        bars.resize(Elements(barCount));
        // Whatever the lines below don't set keeps the byte 0xab, so an export that relied on such
        // a byte being zero would show it.
        std::memset(&record, 0xab, sizeof record);
        record.barCount = barCount;
        record.arg1Start = arg1Start;
        record.bars = bars.data();
        record.arg1 = Fill(arg1, a1, barCount);
        record.arg2 = Fill(arg2, a2, barCount);
        record.arg3 = Fill(arg3, a3, barCount);
        // The fill value marks elements the export has not touched; ExpectWrittenFrom later looks
        // for its exact bits.
        result.assign(Elements(barCount), Untouched());
        record.result = result.data();
    }
    // Fills the vector behind one argument and returns the pointer for the record. The vector must
    // be a member of the same ExactCall, since the record keeps the pointer after this returns.
    static const float* Fill(std::vector<float>& data, Arg arg, std::int32_t barCount) {
        if (arg.kind == Arg::kAbsent) return nullptr;
        // A number has one element whatever the bar count is, so a period can still be read with 0
        // or -5 bars, and reading a second element runs past the end.
        data.assign(arg.kind == Arg::kNumber ? 1 : Elements(barCount), arg.value);
        // A series of no elements still has an address; the export must not read it.
        if (data.empty()) data.reserve(1);
        return data.data();
    }
};

// Tells the tests which exports owe values from their returned index on. For any other function in
// the table the result array must stay as the host filled it, even when the answer is not
// negative.
bool WritesResult(ExportFn fn) { return fn == MYMACLOSE || fn == MYMAVAR || fn == FORCAST; }

// Elements below `first` keep the host's values; a writing export fills
// every element from `first` on.
void ExpectWrittenFrom(const ExactCall& call, std::int64_t first, const std::string& label) {
    // When first is at or past the size, every element must be untouched: 8 bars and an answer of
    // 8 leave nothing to write. A failed ASSERT leaves only this function, so the caller goes on
    // with its next case.
    for (std::size_t i = 0; i < call.result.size(); ++i) {
        // The comparison is made in 64 bits because first can be as large as the maximum
        // ExpectUntouched passes. Values are compared by bits, so that NaN results can be told
        // from the fill.
        if (static_cast<std::int64_t>(i) < first)
            ASSERT_EQ(Bits(call.result[i]), Bits(Untouched()))
                << label << ": element " << i << " below " << first;
        else
            ASSERT_NE(Bits(call.result[i]), Bits(Untouched()))
                << label << ": element " << i << " not written";
    }
}

void ExpectUntouched(const ExactCall& call, const std::string& label) {
    // No index reaches this limit, so each element falls on the side that must keep the fill.
    ExpectWrittenFrom(call, std::numeric_limits<std::int64_t>::max(), label);
}

// One call and its answer. For an export that writes, an expected value of 0 or more is also the
// first index it must fill; -1 stands for a refusal that writes nothing.
struct ArgumentCase {
    const char* label;
    ExportFn fn;
    std::int32_t barCount;
    std::int32_t arg1Start;
    Arg arg1, arg2, arg3;
    std::int32_t expected;
};

// An accepted call answers start + period - 1, with a number argument counting as start 0, and
// that sum must fit 32 bits. Start 128 with period 2147483520 gives exactly 2147483647 and is
// accepted; start 129 gives one more and is refused. An answer beyond the last bar is no refusal:
// period 9 over 8 bars answers 8 and writes nothing. The bar count doesn't enter the answer, so -5
// bars with period 3 still give 2.
const ArgumentCase kArgumentCases[] = {
    // MYMACLOSE: the period is argument 1.
    {"MYMACLOSE period 0", MYMACLOSE, 8, -1, Number(0.0f), kNone, kNone, -1},
    {"MYMACLOSE period -0", MYMACLOSE, 8, -1, Number(-0.0f), kNone, kNone, -1},
    {"MYMACLOSE period denormal", MYMACLOSE, 8, -1, Number(kDenormal), kNone, kNone, -1},
    {"MYMACLOSE period 1", MYMACLOSE, 8, -1, Number(1.0f), kNone, kNone, 0},
    {"MYMACLOSE period barCount", MYMACLOSE, 8, -1, Number(8.0f), kNone, kNone, 7},
    {"MYMACLOSE period barCount + 1", MYMACLOSE, 8, -1, Number(9.0f), kNone, kNone, 8},
    {"MYMACLOSE period below 2^31", MYMACLOSE, 8, -1, Number(kBelow2To31), kNone, kNone, 2147483519},
    {"MYMACLOSE period 2^31 - 1 as float", MYMACLOSE, 8, -1, Number(k2To31), kNone, kNone, -1},
    {"MYMACLOSE period beyond 2^32", MYMACLOSE, 8, -1, Number(kBeyond2To32), kNone, kNone, -1},
    {"MYMACLOSE period 1e30", MYMACLOSE, 8, -1, Number(1e30f), kNone, kNone, -1},
    {"MYMACLOSE period -1e30", MYMACLOSE, 8, -1, Number(-1e30f), kNone, kNone, -1},
    {"MYMACLOSE period NaN", MYMACLOSE, 8, -1, Number(kNaN), kNone, kNone, -1},
    {"MYMACLOSE period inf", MYMACLOSE, 8, -1, Number(kInf), kNone, kNone, -1},
    {"MYMACLOSE period -inf", MYMACLOSE, 8, -1, Number(-kInf), kNone, kNone, -1},
    {"MYMACLOSE arg1Start INT32_MIN", MYMACLOSE, 8, kMin, Number(3.0f), kNone, kNone, 2},
    {"MYMACLOSE arg1Start INT32_MAX", MYMACLOSE, 8, kMax, Series(3.0f), kNone, kNone, -1},
    {"MYMACLOSE 0 bars", MYMACLOSE, 0, -1, Number(1.0f), kNone, kNone, 0},
    {"MYMACLOSE -5 bars", MYMACLOSE, -5, -1, Number(3.0f), kNone, kNone, 2},
    {"MYMACLOSE INT32_MIN bars", MYMACLOSE, kMin, -1, Number(1.0f), kNone, kNone, 0},
    // Its companion answers the period less one whatever its sign, 0 when refused.
    {"MYMACLOSE_CALC_PREV below 2^31", MYMACLOSE_CALC_PREV, 8, -1, Number(kBelow2To31), kNone, kNone,
     2147483519},
    {"MYMACLOSE_CALC_PREV above -2^31", MYMACLOSE_CALC_PREV, 8, -1, Number(-kBelow2To31), kNone, kNone,
     -2147483521},
    {"MYMACLOSE_CALC_PREV 2^31", MYMACLOSE_CALC_PREV, 8, -1, Number(k2To31), kNone, kNone, -1},
    {"MYMACLOSE_CALC_PREV -1e30", MYMACLOSE_CALC_PREV, 8, -1, Number(-1e30f), kNone, kNone, -1},
    {"MYMACLOSE_CALC_PREV NaN", MYMACLOSE_CALC_PREV, 8, -1, Number(kNaN), kNone, kNone, -1},
    {"MYMACLOSE_CALC_PREV inf", MYMACLOSE_CALC_PREV, 8, -1, Number(kInf), kNone, kNone, -1},
    {"MYMACLOSE_CALC_PREV series", MYMACLOSE_CALC_PREV, 8, 0, Series(3.0f), kNone, kNone, 0},
    {"MYMACLOSE_CALC_PREV -5 bars", MYMACLOSE_CALC_PREV, -5, -1, Number(4.0f), kNone, kNone, 3},
    // MYMAVAR: series argument 1 (only its start counts), period argument 2.
    {"MYMAVAR period 0", MYMAVAR, 8, 0, Series(1.0f), Number(0.0f), kNone, -1},
    {"MYMAVAR period 1", MYMAVAR, 8, 0, Series(1.0f), Number(1.0f), kNone, 0},
    {"MYMAVAR period barCount", MYMAVAR, 8, 0, Series(1.0f), Number(8.0f), kNone, 7},
    {"MYMAVAR period barCount + 1", MYMAVAR, 8, 0, Series(1.0f), Number(9.0f), kNone, 8},
    {"MYMAVAR start barCount + 1", MYMAVAR, 8, 9, Series(1.0f), Number(1.0f), kNone, 9},
    {"MYMAVAR start INT32_MAX period 1", MYMAVAR, 8, kMax, Series(1.0f), Number(1.0f), kNone, kMax},
    {"MYMAVAR start INT32_MAX period 2", MYMAVAR, 8, kMax, Series(1.0f), Number(2.0f), kNone, -1},
    {"MYMAVAR start INT32_MAX - 1 period 2", MYMAVAR, 8, kMax - 1, Series(1.0f), Number(2.0f), kNone, kMax},
    {"MYMAVAR start INT32_MAX - 1 period 3", MYMAVAR, 8, kMax - 1, Series(1.0f), Number(3.0f), kNone, -1},
    {"MYMAVAR start 128, largest period", MYMAVAR, 8, 128, Series(1.0f), Number(kBelow2To31), kNone, kMax},
    {"MYMAVAR start 129, largest period", MYMAVAR, 8, 129, Series(1.0f), Number(kBelow2To31), kNone, -1},
    {"MYMAVAR period 2^31", MYMAVAR, 8, 0, Series(1.0f), Number(k2To31), kNone, -1},
    {"MYMAVAR period beyond 2^32", MYMAVAR, 8, 0, Series(1.0f), Number(kBeyond2To32), kNone, -1},
    {"MYMAVAR period 1e30", MYMAVAR, 8, 0, Series(1.0f), Number(1e30f), kNone, -1},
    {"MYMAVAR period NaN", MYMAVAR, 8, 0, Series(1.0f), Number(kNaN), kNone, -1},
    {"MYMAVAR period -inf", MYMAVAR, 8, 0, Series(1.0f), Number(-kInf), kNone, -1},
    {"MYMAVAR 0 bars", MYMAVAR, 0, 0, Series(1.0f), Number(1.0f), kNone, 0},
    {"MYMAVAR -5 bars", MYMAVAR, -5, 0, Series(1.0f), Number(2.0f), kNone, 1},
    {"MYMAVAR_CALC_PREV below 2^31", MYMAVAR_CALC_PREV, 8, -1, kNone, Number(kBelow2To31), kNone, 2147483519},
    {"MYMAVAR_CALC_PREV beyond 2^32", MYMAVAR_CALC_PREV, 8, -1, kNone, Number(kBeyond2To32), kNone, -1},
    {"MYMAVAR_CALC_PREV 1e30", MYMAVAR_CALC_PREV, 8, -1, kNone, Number(1e30f), kNone, -1},
    {"MYMAVAR_CALC_PREV NaN", MYMAVAR_CALC_PREV, 8, -1, kNone, Number(kNaN), kNone, -1},
    {"MYMAVAR_CALC_PREV absent", MYMAVAR_CALC_PREV, 8, kMax, Series(1.0f), kNone, kNone, 0},
    // FORCAST: series or number argument 1, window length argument 2; it
    // answers its first valid index.
    {"FORCAST length 0", FORCAST, 8, 0, Series(1.0f), Number(0.0f), kNone, -1},
    {"FORCAST length 1", FORCAST, 8, 0, Series(1.0f), Number(1.0f), kNone, -1},
    {"FORCAST length 2", FORCAST, 8, 0, Series(1.0f), Number(2.0f), kNone, 1},
    {"FORCAST length barCount", FORCAST, 8, 0, Series(1.0f), Number(8.0f), kNone, 7},
    {"FORCAST length barCount + 1", FORCAST, 8, 0, Series(1.0f), Number(9.0f), kNone, 8},
    {"FORCAST length below 2^31", FORCAST, 8, 0, Series(1.0f), Number(kBelow2To31), kNone, 2147483519},
    {"FORCAST length 2^31", FORCAST, 8, 0, Series(1.0f), Number(k2To31), kNone, -1},
    {"FORCAST length -1e30", FORCAST, 8, 0, Series(1.0f), Number(-1e30f), kNone, -1},
    {"FORCAST length NaN", FORCAST, 8, 0, Series(1.0f), Number(kNaN), kNone, -1},
    {"FORCAST length inf", FORCAST, 8, 0, Series(1.0f), Number(kInf), kNone, -1},
    {"FORCAST start 5 length 4", FORCAST, 8, 5, Series(1.0f), Number(4.0f), kNone, 8},
    {"FORCAST start INT32_MAX", FORCAST, 8, kMax, Series(1.0f), Number(2.0f), kNone, -1},
    {"FORCAST start INT32_MAX - 1", FORCAST, 8, kMax - 1, Series(1.0f), Number(2.0f), kNone, kMax},
    {"FORCAST start 129, largest length", FORCAST, 8, 129, Series(1.0f), Number(kBelow2To31), kNone, -1},
    {"FORCAST number NaN", FORCAST, 8, -1, Number(kNaN), Number(3.0f), kNone, 2},
    {"FORCAST number inf, start INT32_MIN", FORCAST, 8, kMin, Number(kInf), Number(2.0f), kNone, 1},
    {"FORCAST number, largest length", FORCAST, 8, -1, Number(1.0f), Number(kBelow2To31), kNone, 2147483519},
    {"FORCAST third argument", FORCAST, 8, 0, Series(1.0f), Number(2.0f), Number(kNaN), -1},
    {"FORCAST 0 bars", FORCAST, 0, 0, Series(1.0f), Number(2.0f), kNone, 1},
    {"FORCAST -5 bars", FORCAST, -5, -1, Number(1.0f), Number(2.0f), kNone, 1},
};

TEST(Hostile, ArgumentsAtAndBeyondTheirRange) {
    for (const ArgumentCase& c : kArgumentCases) {
        // The walk has 8 bars and no row asks for more, so the constructor only ever cuts it down
        // and no default bar gets into a case.
        ExactCall call(testing::RandomWalk(21, 8, 10), c.barCount, c.arg1Start, c.arg1, c.arg2, c.arg3);
        EXPECT_EQ(c.fn(&call.record), c.expected) << c.label;
        // A refused writing export and a companion function share the second branch: neither may
        // change a single element.
        if (WritesResult(c.fn) && c.expected >= 0)
            ExpectWrittenFrom(call, c.expected, c.label);
        else
            ExpectUntouched(call, c.label);
    }
}

// Bars whose prices are anything but ordinary numbers.
struct PriceCase {
    // Printed with every failure, since the same checks run for each price case.
    const char* label;
    std::vector<float> closes;
};

// Ordinary closes for WithEvery to plant odd values in. The highs and lows of the walk are
// dropped, because BarsOf makes its own.
std::vector<float> Walk(int count) {
    std::vector<float> closes;
    for (const BarRecord& bar : testing::RandomWalk(22, count, 10)) closes.push_back(bar.close);
    return closes;
}

// Works on its own copy and starts at index 3. With 40 closes, step 11 hits 3, 14, 25 and 36, so
// some five-bar windows contain the value and others, such as 4 to 8, don't. The step must not be
// 0, or the loop would never end.
std::vector<float> WithEvery(std::vector<float> closes, std::size_t step, float value) {
    for (std::size_t i = 3; i < closes.size(); i += step) closes[i] = value;
    return closes;
}

// Puts a at even and b at odd indices, so each window of two or more elements holds both. With the
// two infinities a plain sum becomes inf - inf, which is NaN.
std::vector<float> Alternating(int count, float a, float b) {
    std::vector<float> closes;
    for (int i = 0; i < count; ++i) closes.push_back(i % 2 == 0 ? a : b);
    return closes;
}

// Every case has 40 closes, which the tests rely on when they expect fixed first indices and read
// element 5.
const std::vector<PriceCase>& PriceCases() {
    // Built on the first call and kept, so the returned reference stays valid and both tests work
    // on the same prices.
    static const std::vector<PriceCase> cases = {
        {"every close NaN", std::vector<float>(40, kNaN)},
        {"a NaN now and then", WithEvery(Walk(40), 11, kNaN)},
        {"plus and minus infinity", Alternating(40, kInf, -kInf)},
        {"an infinity now and then", WithEvery(Walk(40), 7, kInf)},
        {"denormals", Alternating(40, kDenormal, -kDenormal)},
        {"largest floats", Alternating(40, kLargest, -kLargest)},
        {"1e30 and -1e30", Alternating(40, 1e30f, -1e30f)},
        {"signed zeros", Alternating(40, 0.0f, -0.0f)},
    };
    return cases;
}

// Every third bar, from index 0, gets NaN for high and low while its close stays as given. For
// closes as large as 1e30 adding 1 is lost in rounding, so there the high, low and close of the
// other bars are equal.
std::vector<BarRecord> BarsOf(const std::vector<float>& closes) {
    std::vector<BarRecord> bars;
    for (std::size_t i = 0; i < closes.size(); ++i) {
        const float spread = i % 3 == 0 ? kNaN : 1.0f;  // highs and lows no better than the closes
        bars.push_back(testing::Bar(closes[i] + spread, closes[i] - spread, closes[i]));
    }
    return bars;
}

// Checks which elements are written and not what they hold, because NaN and infinity are allowed
// results for such prices. The first index must depend on start and period alone, so it is the
// same for every price case.
TEST(Hostile, ClassicExportsTakeAnyPrices) {
    for (const PriceCase& p : PriceCases()) {
        const auto n = static_cast<std::int32_t>(p.closes.size());
        const std::vector<BarRecord> bars = BarsOf(p.closes);
        ExactCall average(bars, n, -1, Number(5.0f));
        EXPECT_EQ(MYMACLOSE(&average.record), 4) << p.label;
        ExpectWrittenFrom(average, 4, p.label);
        // A series of NaN as argument 1 must not matter to MYMAVAR, which uses only its start: 3 +
        // 5 - 1 gives 7.
        ExactCall offset(bars, n, 3, Series(kNaN), Number(5.0f));
        EXPECT_EQ(MYMAVAR(&offset.record), 7) << p.label;
        ExpectWrittenFrom(offset, 7, p.label);
        ExactCall forecast(bars, n, 0, kNone, Number(4.0f));
        // The constructor left argument 1 absent, so the vector is filled here and the record's
        // pointer set afterwards; the assignment allocates, and a pointer taken earlier would not
        // lead to the new array. The start of 0 passed above makes it a series.
        forecast.arg1 = p.closes;  // the prices themselves as the series
        forecast.record.arg1 = forecast.arg1.data();
        EXPECT_EQ(FORCAST(&forecast.record), 3) << p.label;
        ExpectWrittenFrom(forecast, 3, p.label);
        // The same export with a number for argument 1. Element 5 is the odd-index value in the
        // alternating cases, for instance minus infinity or -0.0, and an ordinary close in the two
        // walk cases.
        ExactCall constant(bars, n, -1, Number(p.closes[5]), Number(4.0f));
        EXPECT_EQ(FORCAST(&constant.record), 3) << p.label;
        ExpectWrittenFrom(constant, 3, p.label);
    }
}

// The engine and its accessors against the module-wide store, emptied around each test.
class HostileEngine : public ::testing::Test {
protected:
    // FORZQ2 leaves its series, count and capacity in the module's store after it returns, so
    // without a reset a test's outcome could depend on which ones ran before it.
    void SetUp() override { ResetStore(ModuleStore()); }
    void TearDown() override { ResetStore(ModuleStore()); }

    // Every accessor with a record of `barCount`: each copies exactly
    // max(barCount, 0) elements of its series. Returns what they delivered.
    static std::vector<std::vector<std::uint32_t>> DeliverAll(std::int32_t barCount,
                                                              const std::string& label) {
        // Call this only after FORZQ2 has run with the same barCount, as accessors answer -1 for
        // any other count. The values are returned as bits so that two deliveries holding NaN can
        // compare equal.
        std::vector<std::vector<std::uint32_t>> delivered;
        for (const AccessorEntry& a : kAccessors) {
            // The record carries default bars instead of those of the pass; the expected values
            // come from the store alone.
            ExactCall call({}, barCount);
            EXPECT_EQ(a.fn(&call.record), a.firstValid) << label << " " << a.name;
            std::vector<std::uint32_t> bits;
            // With a count of zero or less there is nothing to compare, and only the returned
            // first valid index is checked.
            for (std::size_t i = 0; i < call.result.size(); ++i) {
                EXPECT_EQ(Bits(call.result[i]), Bits(ModuleStore().series[a.series][i]))
                    << label << " " << a.name << " " << i;
                bits.push_back(Bits(call.result[i]));
            }
            delivered.push_back(bits);
        }
        return delivered;
    }
};

// Runs the engine over each price case, checks the stored series, then runs it again on the same
// record. Flags are checked by bits, so -0.0 does not pass for 0.
TEST_F(HostileEngine, AnyPricesGiveFlagsOfZeroOrOneAndTheSameBitsTwice) {
    for (const PriceCase& p : PriceCases()) {
        const auto n = static_cast<std::int32_t>(p.closes.size());
        ExactCall pass(BarsOf(p.closes), n);
        EXPECT_EQ(FORZQ2(&pass.record), -1) << p.label;
        ExpectUntouched(pass, p.label);
        const auto first = DeliverAll(n, p.label);
        for (SeriesId flag : {S1, P0, P1})
            for (std::int32_t i = 0; i < n; ++i) {
                const float v = ModuleStore().series[flag][i];
                EXPECT_TRUE(Bits(v) == Bits(0.0f) || Bits(v) == Bits(1.0f))
                    << p.label << " flag " << flag << " " << i;
            }
        // The first two elements of these series must be positive zero whatever the prices are.
        for (SeriesId never : {S1, UPP, UDD})
            for (std::int32_t i = 0; i < 2; ++i)
                EXPECT_EQ(Bits(ModuleStore().series[never][i]), 0u)
                    << p.label << " series " << never << " " << i;
        // The record and its bars are unchanged, so a second pass has to leave every accessor's
        // output as it was, down to the bits of a NaN.
        EXPECT_EQ(FORZQ2(&pass.record), -1) << p.label;
        EXPECT_EQ(DeliverAll(n, p.label), first) << p.label;
    }
}

// For each count, a ten-bar pass comes first, so the short pass always meets a store that already
// holds a longer result.
TEST_F(HostileEngine, ShortAndNegativeBarCounts) {
    const std::int32_t counts[] = {kMin, -5, -1, 0, 1, 2, 3};
    for (std::int32_t count : counts) {
        const std::string label = "barCount " + std::to_string(count);
        ExactCall earlier(testing::RandomWalk(23, 10, 10), 10);
        FORZQ2(&earlier.record);
        // Three bars are enough for the largest count in the list; smaller counts cut the array,
        // and those of zero or less empty it.
        ExactCall pass(testing::RandomWalk(24, 3, 10), count);
        EXPECT_EQ(FORZQ2(&pass.record), -1) << label;
        // The count is stored as given and not clamped to zero, which is what lets the accessors
        // tell -5 from -1.
        EXPECT_EQ(ModuleStore().computedCount, count) << label;
        // Other bars have a store of their own (the earlier one is parked); no
        // bar at all leaves the earlier store as it was.
        if (count > 0)
            EXPECT_GE(ModuleStore().capacity, count) << label;
        else
            EXPECT_EQ(ModuleStore().capacity, 10 + GrowthRoom(10)) << label;
        DeliverAll(count, label);
        // The neighbours of the count must be refused even where no elements are owed: after a
        // pass with -5, both -4 and -6 get -1. For INT32_MIN the lower neighbour is left out,
        // because subtracting one would overflow.
        std::vector<std::int32_t> others{count + 1};
        if (count != kMin) others.push_back(count - 1);
        for (std::int32_t other : others) {
            for (const AccessorEntry& a : kAccessors) {
                ExactCall call({}, other);
                EXPECT_EQ(a.fn(&call.record), -1) << label << " " << a.name << " with " << other;
                ExpectUntouched(call, label);
            }
        }
    }
}

}  // namespace
}  // namespace rarere

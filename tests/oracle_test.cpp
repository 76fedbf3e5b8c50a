// The linked module against the return-value oracle that the fuzzer and
// the Windows bounds checks use, on every combination of present and
// absent arguments, argument kinds, starts and number values at the edges
// of the count conversion: the oracle stays the module's rule in every
// native build, not only under the fuzzer or Wine.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "host/exports.h"
#include "return_values.h"
#include "test_support.h"

namespace rarere {
namespace {

using testing::Bits;
using testing::HostCall;
using testing::Untouched;

using ExportFunction = std::int32_t (*)(const CallRecord*);
constexpr ExportFunction kFunctions[kExportCount] = {
#define RARERE_ORACLE_FUNCTION(name, ...) &::name,
    RARERE_EXPORT_TABLE(RARERE_ORACLE_FUNCTION, RARERE_ORACLE_FUNCTION)
#undef RARERE_ORACLE_FUNCTION
};

// Calls `which` and holds its return value and the result elements it left
// alone to the oracle's word.
void ExpectAsTheOracleSays(int which, HostCall& call, std::int32_t computedCount, const std::string& what) {
    const CallRecord* record = call.Record();
    const oracle::Expected expected =
        oracle::Expect(which, {record->barCount, record->arg1Start, record->arg1, record->arg2, record->arg3},
                       computedCount);
    const std::int32_t returned = kFunctions[which](record);
    const std::string context = std::string(kExportTable[which].name) + " " + what;
    EXPECT_EQ(returned, expected.value) << context;
    for (std::size_t i = 0; i < call.result.size(); ++i) {
        const auto index = static_cast<std::int64_t>(i);
        if (index >= expected.from && index < expected.to) continue;
        ASSERT_EQ(Bits(call.result[i]), Bits(Untouched())) << context << " wrote element " << i;
    }
}

TEST(Oracle, ClassicExportsAnswerAsTheOracleSays) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float numbers[] = {std::numeric_limits<float>::quiet_NaN(),
                             kInf,
                             -kInf,
                             -2.0f,
                             -0.0f,
                             0.7f,
                             1.0f,
                             1.9f,
                             2.0f,
                             3.9f,
                             40.0f,
                             41.0f,
                             2147483520.0f,
                             2147483648.0f,
                             -2147483648.0f};
    const std::int32_t starts[] = {std::numeric_limits<std::int32_t>::min(),    -1, 0, 5, 39, 40,
                                   std::numeric_limits<std::int32_t>::max() - 1};
    const std::vector<BarRecord> bars = testing::RandomWalk(17, 40, 100.0);
    std::vector<float> series;
    for (const BarRecord& bar : bars) series.push_back(bar.close);
    for (int which = 0; which < kFirstAccessor; ++which) {
        if (which == kFORZQ2) continue;
        for (float number : numbers)
            for (std::int32_t start : starts)
                for (int present = 0; present < 8; ++present) {
                    HostCall call(bars);
                    // arg1 a series where the start says so, a number otherwise;
                    // arg2 and arg3 numbers.
                    if ((present & 1) != 0 && start >= 0) call.SeriesArg1(series, start);
                    if ((present & 1) != 0 && start < 0) call.NumberArg1(number);
                    call.record.arg1Start = start;
                    if ((present & 2) != 0) call.NumberArg2(number);
                    if ((present & 4) != 0) call.NumberArg3(number);
                    ExpectAsTheOracleSays(which, call, 0,
                                          "number=" + std::to_string(number) + " start=" +
                                              std::to_string(start) + " present=" + std::to_string(present));
                }
    }
}

TEST(Oracle, AccessorsAnswerAsTheOracleSays) {
    HostCall pass(testing::RandomWalk(18, 60, 100.0));
    ASSERT_EQ(FORZQ2(pass.Record()), -1);
    for (int which = kFirstAccessor; which < kExportCount; ++which)
        for (int count : {60, 59, 61, 0}) {
            HostCall call(testing::RandomWalk(18, count, 100.0));
            ExpectAsTheOracleSays(which, call, 60, "barCount=" + std::to_string(count));
        }
}

}  // namespace
}  // namespace rarere

// The rule by which each export's return value, and the result elements it
// may write, follow from its arguments; and the conversion of a number
// argument to a count. Written apart from the module, for the test hosts
// (the fuzzer, the Windows bounds checks) to hold the module's answers
// against.
#pragma once

#include <cstdint>

namespace rarere::oracle {

// A number argument as a count: truncation toward zero; a NaN, an infinity
// or a truncation outside -2147483647 ... 2147483647 counts as 0.
std::int32_t CountOf(float value);

// A call as the rule sees it. An absent argument is a null pointer; element
// 0 of a number argument is read only where the export reads it, and a
// series argument never.
struct CallArguments {
    std::int32_t barCount;
    std::int32_t arg1Start;
    const float* arg1;
    const float* arg2;
    const float* arg3;
};

// The return value an export owes, and the result elements [from, to) it
// may write (none when from == to).
struct Expected {
    std::int32_t value;
    std::int64_t from = 0;
    std::int64_t to = 0;
};

// `which` is the export's ExportIndex (host/exports_table.h);
// `computedCount` the bar count of the last engine pass, for an accessor.
Expected Expect(int which, const CallArguments& call, std::int32_t computedCount);

}  // namespace rarere::oracle

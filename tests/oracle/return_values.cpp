/*
 * Works out, from an export's index and arguments, the value it owes and the result elements it
 * may write. Expect picks the rule by index and reads number arguments through CountOf. Classic
 * exports that write a series end in WritesFrom, while accessors are answered from kExportTable
 * once their bar count matches the last pass. No state is kept between calls.
 */
#include "return_values.h"

#include <cmath>

#include "host/exports_table.h"

namespace rarere::oracle {
namespace {

constexpr std::int64_t kMaxIndex = 2147483647;
constexpr Expected kRefused{-1};

// Writes bars first ... barCount - 1 and returns first, or refuses when
// first lies beyond the signed 32-bit range.
Expected WritesFrom(std::int64_t first, std::int32_t barCount) {
    if (first > kMaxIndex) return kRefused;
    // When first is at or past barCount the range is empty, yet first is still returned.
    return {static_cast<std::int32_t>(first), first, barCount < 0 ? 0 : barCount};
}

}  // namespace

std::int32_t CountOf(float value) {
    const double truncated = std::trunc(static_cast<double>(value));
    // The negated test also catches NaN, which fails both comparisons, and it must precede the
    // cast, which is undefined for values out of range.
    if (!(truncated >= -2147483647.0 && truncated <= 2147483647.0)) return 0;
    return static_cast<std::int32_t>(truncated);
}

Expected Expect(int which, const CallArguments& call, std::int32_t computedCount) {
    const bool a1 = call.arg1 != nullptr, a2 = call.arg2 != nullptr, a3 = call.arg3 != nullptr;
    switch (which) {
    case kMYMACLOSE: {
        if (!a1 || call.arg1Start >= 0 || a2) return kRefused;
        const std::int32_t period = CountOf(call.arg1[0]);
        if (period <= 0) return kRefused;
        return WritesFrom(period - 1, call.barCount);
    }
    case kMYMACLOSE_CALC_PREV:
        if (!a1 || call.arg1Start >= 0) return {0};
        return {CountOf(call.arg1[0]) - 1};
    case kMYMAVAR: {
        if (!a1 || !a2 || call.arg1Start < 0 || a3) return kRefused;
        const std::int32_t period = CountOf(call.arg2[0]);
        if (period <= 0) return kRefused;
        // The sum is widened first: start 2147483646 with period 2 gives 2147483647 and passes,
        // while period 3 gives 2147483648 and is refused.
        return WritesFrom(std::int64_t{call.arg1Start} + period - 1, call.barCount);
    }
    case kMYMAVAR_CALC_PREV:
        if (!a2) return {0};
        return {CountOf(call.arg2[0]) - 1};
    case kFORCAST: {
        if (!a1 || !a2 || a3) return kRefused;
        // One element fits no line; windows start inside argument 1's
        // valid part, and a number stands for a series valid throughout.
        const std::int32_t length = CountOf(call.arg2[0]);
        if (length <= 1) return kRefused;
        const std::int64_t validStart = call.arg1Start < 0 ? 0 : call.arg1Start;
        return WritesFrom(validStart + length - 1, call.barCount);
    }
    case kFORZQ2:
        return kRefused;
    default:
        if (which < kFirstAccessor || which >= kExportCount) return kRefused;
        if (call.barCount != computedCount) return kRefused;
        return {kExportTable[which].firstValid, 0, call.barCount < 0 ? 0 : call.barCount};
    }
}

}  // namespace rarere::oracle

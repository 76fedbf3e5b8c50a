// The regression forecast FORCAST.
#include "math/window_fit.h"
#include "host/exports.h"
#include "host/number_arg.h"

extern "C" std::int32_t RARERE_CALL FORCAST(const rarere::CallRecord* record) {
    if (record->arg1 == nullptr || record->arg2 == nullptr || record->arg3 != nullptr) return -1;
    const std::int32_t length = rarere::NumberArgument(record->arg2);
    // One element fits no line: refused like an empty window.
    if (length <= 1) return -1;
    const bool isNumber = record->arg1Start < 0;
    // Windows start inside argument 1's valid part, never before it.
    const std::int64_t validStart = isNumber ? 0 : record->arg1Start;
    const std::int64_t first64 = validStart + length - 1;
    if (first64 > INT32_MAX) return -1;
    const auto first = static_cast<std::int32_t>(first64);
    if (isNumber) {
        rarere::WindowEndValuesConstant(record->arg1[0], first, record->barCount, length, record->result);
    } else {
        rarere::WindowEndValues(record->arg1, first, record->barCount, length, record->result);
    }
    return first;
}

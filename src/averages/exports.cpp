// The close moving averages MYMACLOSE and MYMAVAR and their look-back
// companions.
#include "averages/close_averages.h"
#include "host/exports.h"
#include "host/number_arg.h"

namespace rarere {
namespace {

// The first bar whose window of `period` bars starts at `windowStart`, or -1
// when that index lies beyond the signed 32-bit range.
std::int32_t FirstAveragedBar(std::int32_t windowStart, std::int32_t period) {
    const std::int64_t first = static_cast<std::int64_t>(windowStart) + period - 1;
    return first > INT32_MAX ? -1 : static_cast<std::int32_t>(first);
}

}  // namespace
}  // namespace rarere

using rarere::CallRecord;
using rarere::NumberArgument;

extern "C" std::int32_t RARERE_CALL MYMACLOSE(const CallRecord* record) {
    if (record->arg1 == nullptr || record->arg1Start >= 0 || record->arg2 != nullptr) return -1;
    const std::int32_t period = NumberArgument(record->arg1);
    if (period <= 0) return -1;
    const std::int32_t first = period - 1;
    rarere::CloseAverages(record->bars, first, record->barCount, period, record->result);
    return first;
}

extern "C" std::int32_t RARERE_CALL MYMACLOSE_CALC_PREV(const CallRecord* record) {
    if (record->arg1 == nullptr || record->arg1Start >= 0) return 0;
    return NumberArgument(record->arg1) - 1;
}

extern "C" std::int32_t RARERE_CALL MYMAVAR(const CallRecord* record) {
    if (record->arg1 == nullptr || record->arg2 == nullptr || record->arg1Start < 0 ||
        record->arg3 != nullptr)
        return -1;
    const std::int32_t period = NumberArgument(record->arg2);
    if (period <= 0) return -1;
    const std::int32_t first = rarere::FirstAveragedBar(record->arg1Start, period);
    if (first < 0) return -1;
    rarere::CloseAverages(record->bars, first, record->barCount, period, record->result);
    return first;
}

extern "C" std::int32_t RARERE_CALL MYMAVAR_CALC_PREV(const CallRecord* record) {
    if (record->arg2 == nullptr) return 0;
    return NumberArgument(record->arg2) - 1;
}

// The regression forecast FORCAST.
// Its argument tests are those of the export table's row.
#include "math/window_fit.h"
#include "host/argument_checks.h"
#include "host/exports.h"

extern "C" std::int32_t RARERE_CALL FORCAST(const rarere::CallRecord* record) {
    // Windows start inside argument 1's valid part (args.first), never before it.
    const rarere::CheckedArguments args = rarere::CheckArguments<rarere::kFORCAST>(*record);
    if (args.broken >= 0) return -1;
    const std::int32_t length = args.count;
    const std::int32_t first = args.first;
    if (record->arg1Start < 0) {
        rarere::WindowEndValuesConstant(record->arg1[0], first, record->barCount, length, record->result);
    } else {
        rarere::WindowEndValues(record->arg1, first, record->barCount, length, record->result);
    }
    return first;
}

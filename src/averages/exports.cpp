// The close moving averages MYMACLOSE and MYMAVAR and their look-back
// companions.
// Their argument tests are those of the export table's rows.
#include "averages/close_averages.h"
#include "host/argument_checks.h"
#include "host/exports.h"

using rarere::CallRecord;
using rarere::CheckArguments;
using rarere::CheckedArguments;

extern "C" std::int32_t RARERE_CALL MYMACLOSE(const CallRecord* record) {
    const CheckedArguments args = CheckArguments<rarere::kMYMACLOSE>(*record);
    if (args.broken >= 0) return -1;
    rarere::CloseAverages(record->bars, args.first, record->barCount, args.count, record->result);
    return args.first;
}

extern "C" std::int32_t RARERE_CALL MYMACLOSE_CALC_PREV(const CallRecord* record) {
    const CheckedArguments args = CheckArguments<rarere::kMYMACLOSE_CALC_PREV>(*record);
    return args.broken >= 0 ? 0 : args.count - 1;
}

// The window of the first averaged bar starts at argument 1's valid start.
extern "C" std::int32_t RARERE_CALL MYMAVAR(const CallRecord* record) {
    const CheckedArguments args = CheckArguments<rarere::kMYMAVAR>(*record);
    if (args.broken >= 0) return -1;
    rarere::CloseAverages(record->bars, args.first, record->barCount, args.count, record->result);
    return args.first;
}

extern "C" std::int32_t RARERE_CALL MYMAVAR_CALC_PREV(const CallRecord* record) {
    const CheckedArguments args = CheckArguments<rarere::kMYMAVAR_CALC_PREV>(*record);
    return args.broken >= 0 ? 0 : args.count - 1;
}

// The close moving averages MYMACLOSE and MYMAVAR and their look-back
// companions.
// Their argument tests are those of the export table's rows.
#include "averages/close_averages.h"
#include "host/argument_checks.h"
#include "host/exports.h"

namespace rarere {
namespace {

// MYMACLOSE and MYMAVAR differ only in their rows: the window of the first
// averaged bar starts at argument 1's valid start, 0 for MYMACLOSE.
template <int kWhich>
std::int32_t CloseAverageExport(const CallRecord* record) {
    const CheckedArguments args = CheckArguments<kWhich>(*record);
    if (args.broken >= 0) return -1;
    CloseAverages(record->bars, args.first, record->barCount, args.count, record->result);
    return args.first;
}

// The look-back companions: the period less one, or 0 when refused.
template <int kWhich>
std::int32_t LookBackExport(const CallRecord* record) {
    const CheckedArguments args = CheckArguments<kWhich>(*record);
    return args.broken >= 0 ? 0 : args.count - 1;
}

}  // namespace
}  // namespace rarere

using rarere::CallRecord;

extern "C" std::int32_t RARERE_CALL MYMACLOSE(const CallRecord* record) {
    return rarere::CloseAverageExport<rarere::kMYMACLOSE>(record);
}

extern "C" std::int32_t RARERE_CALL MYMACLOSE_CALC_PREV(const CallRecord* record) {
    return rarere::LookBackExport<rarere::kMYMACLOSE_CALC_PREV>(record);
}

extern "C" std::int32_t RARERE_CALL MYMAVAR(const CallRecord* record) {
    return rarere::CloseAverageExport<rarere::kMYMAVAR>(record);
}

extern "C" std::int32_t RARERE_CALL MYMAVAR_CALC_PREV(const CallRecord* record) {
    return rarere::LookBackExport<rarere::kMYMAVAR_CALC_PREV>(record);
}

// The seventeen functions the host calls. On 32-bit Windows they are
// stdcall, so the linker decorates them as _NAME@4 and the module-definition
// file exports exactly those names; natively they are plain C functions.
#pragma once

#include <cstdint>

#include "host/call_record.h"

#if defined(_WIN32) && !defined(_WIN64)
#define RARERE_CALL __stdcall
#else
#define RARERE_CALL
#endif

#define RARERE_ACCESSOR_LIST(X) \
    X(ZQ_HS, HS, 1)             \
    X(ZQ_LS, LS, 1)             \
    X(ZQ_HHS, HHS, 2)           \
    X(ZQ_LLS, LLS, 2)           \
    X(ZQ_US, US, 2)             \
    X(ZQ_DS, DS, 2)             \
    X(ZQ_S1, S1, 2)             \
    X(ZQ_P0, P0, 2)             \
    X(ZQ_P1, P1, 2)             \
    X(ZQ_UPP, UPP, 2)           \
    X(ZQ_UDD, UDD, 2)

extern "C" {
std::int32_t RARERE_CALL MYMACLOSE(const rarere::CallRecord* record);
std::int32_t RARERE_CALL MYMACLOSE_CALC_PREV(const rarere::CallRecord* record);
std::int32_t RARERE_CALL MYMAVAR(const rarere::CallRecord* record);
std::int32_t RARERE_CALL MYMAVAR_CALC_PREV(const rarere::CallRecord* record);
std::int32_t RARERE_CALL FORCAST(const rarere::CallRecord* record);
std::int32_t RARERE_CALL FORZQ2(const rarere::CallRecord* record);
#define RARERE_DECLARE_ACCESSOR(exportName, series, firstValid) \
    std::int32_t RARERE_CALL exportName(const rarere::CallRecord* record);
RARERE_ACCESSOR_LIST(RARERE_DECLARE_ACCESSOR)
#undef RARERE_DECLARE_ACCESSOR
}

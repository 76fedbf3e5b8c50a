// The seventeen functions the host calls. On 32-bit Windows they are
// stdcall, so the linker decorates them as _NAME@4 and the module-definition
// file exports exactly those names; natively they are plain C functions.
#pragma once

#include <cstdint>

#include "host/call_record.h"
#include "host/exports_table.h"

#if defined(_WIN32) && !defined(_WIN64)
#define RARERE_CALL __stdcall
#else
#define RARERE_CALL
#endif

extern "C" {
#define RARERE_DECLARE_EXPORT(name, ...) std::int32_t RARERE_CALL name(const rarere::CallRecord* record);
RARERE_EXPORT_TABLE(RARERE_DECLARE_EXPORT, RARERE_DECLARE_EXPORT)
#undef RARERE_DECLARE_EXPORT
}

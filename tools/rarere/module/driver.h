// The module as the host sees it: seventeen functions, each taking the
// address of one call record. Natively they are the linked module's
// functions; rarere.exe finds them in RARere.dll by their decorated names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/exports.h"

namespace rarere::tool {

// The exports by their place in the export table: kMYMACLOSE ... kZQ_UDD,
// kExportCount and kFirstAccessor come from host/exports_table.h.
using ExportId = ExportIndex;
constexpr int kAccessorCount = kExportCount - kFirstAccessor;

using ExportFunction = std::int32_t(RARERE_CALL*)(const CallRecord* record);

struct Driver {
    ExportFunction functions[kExportCount] = {};
    std::string origin;  // "linked module" or the DLL's path

    std::int32_t Call(int which, const CallRecord& record) const { return functions[which](&record); }
};

// "MYMACLOSE" ... "ZQ_UDD"
const char* ExportName(int which);
// By plain or decorated name, any case ("forcast", "_FORCAST@4"); -1 if none.
int FindExport(std::string_view name);
// False for FORZQ2 and the look-back companions, which write no result.
bool WritesResult(int which);

// Natively the linked module (`modulePath` must be empty). On Windows
// RARere.dll from `modulePath`, or from beside the program when empty.
// Throws ToolError.
Driver OpenDriver(const std::string& modulePath);

// True when the exports share the module-wide store of a loaded DLL.
bool DriverIsDll();

}  // namespace rarere::tool

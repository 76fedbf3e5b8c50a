// The module as the host sees it: seventeen functions, each taking the
// address of one call record. Natively they are the linked module's
// functions; rarere.exe finds them in RARere.dll by their decorated names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/exports.h"

namespace rarere::tool {

// kMYMACLOSE ... kZQ_UDD, in the order of the export table.
enum ExportId : int {
#define RARERE_TOOL_EXPORT_ID(name, ...) k##name,
    RARERE_EXPORT_TABLE(RARERE_TOOL_EXPORT_ID, RARERE_TOOL_EXPORT_ID)
#undef RARERE_TOOL_EXPORT_ID
    kExportCount
};

static_assert(static_cast<int>(kExportCount) == static_cast<int>(rarere::kExportCount));

constexpr int kFirstAccessor = rarere::kFirstAccessorIndex;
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

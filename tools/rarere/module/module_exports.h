// The module as the host sees it: seventeen functions, each taking the
// address of one call record. Where the module is linked they are this
// program's own functions; rarere.exe finds them in RARere.dll by their
// decorated names. Which of the two a build is, CMake decides by the one
// variant file it compiles (linked_module.cpp or dll_module.cpp); the rest
// of the tool asks kLoadsDll.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/exports.h"

namespace rarere::tool {

using ExportFunction = std::int32_t(RARERE_CALL*)(const CallRecord* record);

// The exports by their place in the export table (kMYMACLOSE ... kZQ_UDD,
// kExportCount and kFirstAccessor from host/exports_table.h).
struct ModuleExports {
    ExportFunction functions[kExportCount] = {};
    std::string origin;  // "linked module" or the DLL's path

    std::int32_t Call(int which, const CallRecord& record) const { return functions[which](&record); }
};

// True for rarere.exe, which loads RARere.dll (and takes --module).
extern const bool kLoadsDll;

// "MYMACLOSE" ... "ZQ_UDD"
const char* ExportName(int which);
// By plain or decorated name, any case ("forcast", "_FORCAST@4"); -1 if none.
int FindExport(std::string_view name);
// False for FORZQ2 and the look-back companions, which write no result.
bool WritesResult(int which);

// The linked module (`modulePath` must be empty), or RARere.dll from
// `modulePath`, or from beside the program when empty. Throws ToolError
// saying why a DLL cannot be loaded and what to do.
ModuleExports OpenModule(const std::string& modulePath);

}  // namespace rarere::tool

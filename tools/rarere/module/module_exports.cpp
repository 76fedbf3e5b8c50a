/*
 * Translates between export indexes and names, and sorts exports by whether they write a result.
 */
#include <string>

#include "module/module_exports.h"
#include "support/ascii_case.h"

namespace rarere::tool {

const char* ExportName(int which) { return kExportTable[which].name; }

int FindExport(std::string_view name) {
    // More than three characters, so that a bare _@4 is not cut down to an empty name.
    if (name.size() > 3 && name.front() == '_' && name.substr(name.size() - 2) == "@4")
        name = name.substr(1, name.size() - 3);
    for (int i = 0; i < kExportCount; ++i) {
        if (EqualsNoCase(name, ExportName(i))) return i;
    }
    return -1;
}

bool WritesResult(int which) {
    return kExportTable[which].kind != ExportKind::kEnginePass &&
           kExportTable[which].kind != ExportKind::kLookBack;
}

}  // namespace rarere::tool

/*
 * Looks up the export table by index or by name, and tells from an entry's kind whether its
 * function writes a result.
 */
#include <cctype>
#include <string>

#include "module/driver.h"

namespace rarere::tool {

const char* ExportName(int which) { return kExportTable[which].name; }

int FindExport(std::string_view name) {
    // For _FORCAST@4, ten characters, substr(1, 7) leaves FORCAST.
    if (name.size() > 3 && name.front() == '_' && name.substr(name.size() - 2) == "@4")
        name = name.substr(1, name.size() - 3);
    for (int i = 0; i < kExportCount; ++i) {
        std::string_view candidate = ExportName(i);
        if (candidate.size() != name.size()) continue;
        bool same = true;
        // Only the caller's text is upper-cased, so a table name matches only if it is stored in
        // upper case.
        for (std::size_t k = 0; k < name.size() && same; ++k)
            same = std::toupper(static_cast<unsigned char>(name[k])) == candidate[k];
        if (same) return i;
    }
    return -1;
}

bool WritesResult(int which) {
    return kExportTable[which].kind != ExportKind::kEnginePass &&
           kExportTable[which].kind != ExportKind::kLookBack;
}

}  // namespace rarere::tool

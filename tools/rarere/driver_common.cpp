/*
 * Name table and lookup shared by the drivers. Positions in the table are ExportId values, so its
 * order must follow that enum; the index passed to ExportName is not range-checked.
 */
#include <cctype>
#include <string>

#include "driver.h"

namespace rarere::tool {

const char* ExportName(int which) {
    static const char* const kNames[kExportCount] = {
        "MYMACLOSE", "MYMACLOSE_CALC_PREV", "MYMAVAR", "MYMAVAR_CALC_PREV", "FORCAST", "FORZQ2",
        "ZQ_HS", "ZQ_LS", "ZQ_HHS", "ZQ_LLS", "ZQ_US", "ZQ_DS", "ZQ_S1", "ZQ_P0", "ZQ_P1",
        "ZQ_UPP", "ZQ_UDD"};
    return kNames[which];
}

int FindExport(std::string_view name) {
    // Strips the decoration: "_ZQ_HS@4" has 8 characters, so 5 are kept from position 1, giving
    // "ZQ_HS".
    if (name.size() > 3 && name.front() == '_' && name.substr(name.size() - 2) == "@4")
        name = name.substr(1, name.size() - 3);
    for (int i = 0; i < kExportCount; ++i) {
        std::string_view candidate = ExportName(i);
        // Equal lengths are required first, so a prefix such as "MYMAVAR" cannot match
        // "MYMAVAR_CALC_PREV".
        if (candidate.size() != name.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < name.size() && same; ++k)
            same = std::toupper(static_cast<unsigned char>(name[k])) == candidate[k];
        if (same) return i;
    }
    return -1;
}

bool WritesResult(int which) {
    return which != kFORZQ2 && which != kMYMACLOSE_CALC_PREV && which != kMYMAVAR_CALC_PREV;
}

}  // namespace rarere::tool

// The linked module: the exports are plain functions of this program.
#include "driver.h"
#include "tool_error.h"

namespace rarere::tool {

// A module path is refused instead of ignored, so the user is not led to believe that another
// module was run.
Driver OpenDriver(const std::string& modulePath) {
    if (!modulePath.empty())
        throw ToolError("--module: this build is linked with the module; only rarere.exe loads a DLL");
    Driver driver;
    // Listed in ExportId order, because Driver::Call picks the function by that index; a swapped
    // pair would silently run the wrong export.
    const ExportFunction functions[kExportCount] = {
        MYMACLOSE, MYMACLOSE_CALC_PREV, MYMAVAR, MYMAVAR_CALC_PREV, FORCAST, FORZQ2,
        ZQ_HS, ZQ_LS, ZQ_HHS, ZQ_LLS, ZQ_US, ZQ_DS, ZQ_S1, ZQ_P0, ZQ_P1, ZQ_UPP, ZQ_UDD};
    for (int i = 0; i < kExportCount; ++i) driver.functions[i] = functions[i];
    driver.origin = "linked module";
    return driver;
}

bool DriverIsDll() { return false; }

}  // namespace rarere::tool

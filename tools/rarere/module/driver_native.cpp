// The linked module: the exports are plain functions of this program.
#include "module/driver.h"
#include "support/tool_error.h"

namespace rarere::tool {

Driver OpenDriver(const std::string& modulePath) {
    // An ignored path would let the linked functions pass for the DLL the caller named.
    if (!modulePath.empty())
        throw ToolError("--module: this build is linked with the module; only rarere.exe loads a DLL");
    Driver driver;
    // Both kinds of table entry expand to the bare function name, in table order, so slot i is the
    // function ExportId i stands for.
    const ExportFunction functions[kExportCount] = {
#define RARERE_TOOL_FUNCTION(name, ...) name,
        RARERE_EXPORT_TABLE(RARERE_TOOL_FUNCTION, RARERE_TOOL_FUNCTION)
#undef RARERE_TOOL_FUNCTION
    };
    for (int i = 0; i < kExportCount; ++i) driver.functions[i] = functions[i];
    driver.origin = "linked module";
    return driver;
}

bool DriverIsDll() { return false; }

}  // namespace rarere::tool

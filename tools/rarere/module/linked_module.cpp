// The variant where the module is linked: the exports are plain functions
// of this program, its version is the tool's, and the engine runs on a store
// of each call's own.
#include "module/engine_series.h"
#include "module/module_exports.h"
#include "module/version.h"
#include "support/tool_error.h"

namespace rarere::tool {

const bool kLoadsDll = false;

ModuleExports OpenModule(const std::string& modulePath) {
    if (!modulePath.empty())
        throw ToolError("--module: this build is linked with the module; only rarere.exe loads a DLL");
    ModuleExports exports;
    const ExportFunction functions[kExportCount] = {
#define RARERE_TOOL_FUNCTION(name, ...) name,
        RARERE_EXPORT_TABLE(RARERE_TOOL_FUNCTION, RARERE_TOOL_FUNCTION)
#undef RARERE_TOOL_FUNCTION
    };
    for (int i = 0; i < kExportCount; ++i) exports.functions[i] = functions[i];
    exports.origin = "linked module";
    return exports;
}

std::string VersionText(const std::string& modulePath) {
    OpenModule(modulePath);
    return ToolVersionLine();
}

EngineSeries RunEngine(const ModuleExports&, const std::vector<BarRecord>& bars) {
    return RunEngineOwnStore(bars);
}

std::vector<EngineSeries> RunEngineMany(const ModuleExports&,
                                        const std::vector<const std::vector<BarRecord>*>& bars) {
    return RunEngineManyOwnStores(bars);
}

}  // namespace rarere::tool

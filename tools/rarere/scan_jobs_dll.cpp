// Through RARere.dll the engine's series live in the module-wide store, so
// one file at a time: FORZQ2 and its accessors, then the next file.
#include "scan.h"

namespace rarere::tool {

std::vector<ScanRow> ScanAll(const std::vector<std::string>& paths, int /*jobs*/, const Driver& driver,
                             const ReadOptions& read, const std::function<void(int)>& progress) {
    std::vector<ScanRow> rows;
    for (const std::string& path : paths) {
        rows.push_back(ScanOne(
            path, read, [&](const std::vector<BarRecord>& bars) { return RunEngineExports(driver, bars); }));
        progress(static_cast<int>(rows.size()));
    }
    return rows;
}

}  // namespace rarere::tool

// Through RARere.dll the engine's series live in the module-wide store: one
// engine run and its copies out at a time, whichever worker asks.
#include <memory>

#include "support/parallel_tasks.h"
#include "report/scan.h"

namespace rarere::tool {

EngineRunner ScanEngineRunner(const Driver& driver) {
    auto lock = std::make_shared<Monitor>();
    return [&driver, lock](const std::vector<BarRecord>& bars) {
        MonitorLock held(*lock);
        return RunEngineExports(driver, bars);
    };
}

}  // namespace rarere::tool

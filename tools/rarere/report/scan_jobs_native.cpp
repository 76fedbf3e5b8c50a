// Linked with the module: every call runs the engine on a store of its own,
// so the workers never share the module-wide one.
#include "report/scan.h"

namespace rarere::tool {

EngineRunner ScanEngineRunner(const Driver& /*driver*/) { return RunEngineOwnStore; }

}  // namespace rarere::tool

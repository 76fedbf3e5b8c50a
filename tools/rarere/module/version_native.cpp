// The module is linked into this program: its version is the tool's.
#include "module/version.h"

namespace rarere::tool {

std::string VersionText() { return ToolVersionLine(); }

}  // namespace rarere::tool

// What `rarere --version` prints.
#pragma once

#include <string>

#include "rarere_version.h"

namespace rarere::tool {

inline std::string ToolVersionLine() { return std::string("rarere ") + RARERE_VERSION; }

// "rarere 1.0.0"; rarere.exe adds a line for the RARere.dll it loads (from
// `modulePath`, or from beside itself when empty), read from that module's
// version resource. When the DLL cannot be loaded or carries no version,
// the tool's line is printed first and ToolError says why.
std::string VersionText(const std::string& modulePath);

}  // namespace rarere::tool

// What `rarere --version` prints.
#pragma once

#include <string>

#include "rarere_version.h"

namespace rarere::tool {

inline std::string ToolVersionLine() { return std::string("rarere ") + RARERE_VERSION; }

// "rarere 1.0.0"; rarere.exe adds a line for the RARere.dll it loads (from
// beside itself), read from that module's version resource. Throws ToolError
// when the DLL cannot be loaded or carries no version.
std::string VersionText();

}  // namespace rarere::tool

// A bar file read as the subcommands read it: with a "reading" phase on
// the progress line.
#pragma once

#include <string>

#include "bars/bars.h"

namespace rarere::tool {

// ReadBars with a "reading" phase in bytes of the file.
Bars ReadBarsWithProgress(const std::string& path, ReadOptions options);

}  // namespace rarere::tool

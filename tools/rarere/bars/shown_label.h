// A bar's label as a person reads it on a screen or a chart: Unix time
// as a calendar date and clock time, any other label as the file has it.
// CSV outputs keep the file's own labels, so that they join with it.
#pragma once

#include <string>

#include "bars/bars.h"

namespace rarere::tool {

// The bar's label, Unix time written out; its index without a time column.
std::string ShownLabel(const Bars& bars, int bar);

}  // namespace rarere::tool

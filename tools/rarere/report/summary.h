// The engine's results in a few lines, for a quick look on the terminal.
#pragma once

#include <string>
#include <vector>

#include "bars/bars.h"
#include "module/engine_series.h"

namespace rarere::tool {

// Fits a screen: bars read, their date range, the number of regime changes
// with the last ten, and the values of every series at the last bar.
std::string EngineSummary(const Bars& bars, const EngineSeries& series);

// Every regime change, one line each: the bar's label, long or flat, its close.
std::string RegimeChangeList(const Bars& bars, const EngineSeries& series);

// The bars at which the regime (P1) differs from the bar before, among
// valid bars, oldest first.
std::vector<int> RegimeChanges(const EngineSeries& series, int barCount);

// The last of them, or -1 when the regime never changed.
int LastRegimeChange(const EngineSeries& series, int barCount);

}  // namespace rarere::tool

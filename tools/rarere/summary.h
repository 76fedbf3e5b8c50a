// The engine's results in a few lines, for the demo and for a quick look.
#pragma once

#include <string>

#include "bars.h"
#include "engine_series.h"

namespace rarere::tool {

// Bars read, the bars where the regime (P1) changed, the last values of
// the eleven series.
std::string EngineSummary(const Bars& bars, const EngineSeries& series);

// The last bar at which P1 differs from the bar before (among valid bars),
// or -1 when the regime never changed.
int LastRegimeChange(const EngineSeries& series, int barCount);

}  // namespace rarere::tool

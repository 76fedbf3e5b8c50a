// The legend: every mark of the chart with what it is, in words.
#pragma once

#include <string>

namespace rarere::tool {

// The legend, left to right on as many rows as needed; returns the y of
// its last row. `switchMarkers`: the flag rows have their triangles.
double DrawLegend(std::string& out, double left, double right, double y, int barsPerColumn, bool hasOpen,
                  bool switchMarkers);

}  // namespace rarere::tool

// The marks inside the plot and the flag rows under it, each a group of its own.
#pragma once

#include <string>

#include "chart/chart_frame.h"
#include "module/engine_series.h"

namespace rarere::tool {

// A line's value at a bar is drawn unless it is not valid yet or is a
// placeholder: the channel lines are both 0.0 while their window is a
// single bar, which is no price.
bool Drawn(const EngineSeries& series, int column, int bar);

void DrawRegime(std::string& out, const Frame& f, const EngineSeries& series, const char* fill);
void DrawSeries(std::string& out, const Frame& f, const EngineSeries& series);
void DrawExits(std::string& out, const Frame& f, const EngineSeries& series);
void DrawCandles(std::string& out, const Frame& f, const Bars& bars);
void DrawSwitches(std::string& out, const Frame& f, const EngineSeries& series, int column, double rowY);

}  // namespace rarere::tool

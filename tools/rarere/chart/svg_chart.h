// The engine's results drawn for a browser: candlesticks, the trend lines,
// channel lines, bands and stop lines, the long regime shaded, and markers
// where the two crossing flags switch.
#pragma once

#include <string>

#include "bars/bars.h"
#include "module/engine_series.h"

namespace rarere::tool {

constexpr int kDefaultChartWidth = 1600;
constexpr int kMinimumChartWidth = 400;
constexpr int kMaximumChartWidth = 32000;  // wider images are refused by common renderers

struct ChartOptions {
    int lastBars = 0;                // 0: all bars
    int width = kDefaultChartWidth;  // pixels
    bool logScale = false;           // prices must be above 0
};

std::string RenderChart(const Bars& bars, const EngineSeries& series, const ChartOptions& options);

}  // namespace rarere::tool

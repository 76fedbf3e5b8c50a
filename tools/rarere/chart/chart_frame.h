// The plot of a chart: the bars shown, merged several to a column when more
// than fit, and where prices and columns land in pixels.
#pragma once

#include <string>

#include "bars/bars.h"
#include "module/engine_series.h"

namespace rarere::tool {

// Bars firstBar .. firstBar + barCount - 1 in `count` columns of
// barsPerColumn bars each; the columns end at the last bar, so only the
// first column may hold fewer.
struct ChartColumns {
    int firstBar = 0, barCount = 0;
    int barsPerColumn = 1;
    int count = 0;

    int Last(int column) const { return firstBar + barCount - 1 - (count - 1 - column) * barsPerColumn; }
    int First(int column) const { return column == 0 ? firstBar : Last(column - 1) + 1; }
};

// As many bars to a column as it takes to stay within `maxColumns`.
ChartColumns MergeIntoColumns(int firstBar, int barCount, int maxColumns);

// A column's bars as one candle: the first open, the highest high, the
// lowest low, the last close.
struct Candle {
    float open, high, low, close;
};
Candle MergedCandle(const Bars& bars, const ChartColumns& columns, int column);

struct Frame {
    ChartColumns columns;
    double spacing = 0;  // pixels per column
    double left = 0, top = 0, width = 0, height = 0;
    double low = 0, high = 0;  // price range of the plot
    bool logScale = false;

    double X(int column) const { return left + (column + 0.5) * spacing; }
    double Y(double price) const;
};

// A line's value at a bar is drawn unless it is not valid yet or is a
// placeholder: the channel lines are both 0.0 while their window is a
// single bar, which is no price.
bool Drawn(const EngineSeries& series, int column, int bar);

// The marks inside the plot, each a group of its own.
void DrawRegime(std::string& out, const Frame& f, const EngineSeries& series, const char* fill);
void DrawSeries(std::string& out, const Frame& f, const EngineSeries& series);
void DrawCandles(std::string& out, const Frame& f, const Bars& bars);
void DrawSwitches(std::string& out, const Frame& f, const EngineSeries& series, int column, double rowY);

// The legend, left to right on as many rows as needed; returns the y of
// its last row.
double DrawLegend(std::string& out, double left, double right, double y, int barsPerColumn, bool hasOpen);

}  // namespace rarere::tool

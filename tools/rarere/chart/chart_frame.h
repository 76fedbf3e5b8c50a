// The plot of a chart: the bars shown, merged several to a column when more
// than fit, and where prices and columns land in pixels.
#pragma once

#include "bars/bars.h"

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

}  // namespace rarere::tool

// Columns of bars and where prices land in pixels.
#include "chart/chart_frame.h"

#include <algorithm>
#include <cmath>

namespace rarere::tool {

// Bar counts round up twice here, first for bars per column and then for columns.
ChartColumns MergeIntoColumns(int firstBar, int barCount, int maxColumns) {
    ChartColumns columns;
    columns.firstBar = firstBar;
    columns.barCount = barCount;
    // For 1000 bars and room for 300, 1299 / 300 gives 4 bars a column. The outer max keeps the
    // divisor below at 1 or more when there are no bars.
    columns.barsPerColumn = std::max(1, (barCount + maxColumns - 1) / std::max(1, maxColumns));
    columns.count = (barCount + columns.barsPerColumn - 1) / columns.barsPerColumn;
    return columns;
}

Candle MergedCandle(const Bars& bars, const ChartColumns& columns, int column) {
    const int first = columns.First(column), last = columns.Last(column);
    Candle candle{bars.hasOpen ? bars.open[first] : bars.Close(first), bars.High(first), bars.Low(first),
                  bars.Close(last)};
    for (int bar = first + 1; bar <= last; ++bar) {
        candle.high = std::max(candle.high, bars.High(bar));
        candle.low = std::min(candle.low, bars.Low(bar));
    }
    return candle;
}

double Frame::Y(double price) const {
    if (!logScale) return top + (high - price) / (high - low) * height;
    // A logarithm needs a price above 0, and the negated test also catches NaN.
    if (!(price > 0)) return top + 3 * height;  // below any plot: clipped
    return top + (std::log(high) - std::log(price)) / (std::log(high) - std::log(low)) * height;
}

}  // namespace rarere::tool

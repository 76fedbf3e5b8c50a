#include "chart/svg_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bars/shown_label.h"
#include "chart/chart_frame.h"
#include "chart/chart_legend.h"
#include "chart/chart_marks.h"
#include "chart/chart_style.h"
#include "chart/chart_time_axis.h"
#include "output/number_format.h"
#include "chart/svg_text.h"
#include "support/file_names.h"
#include "support/tool_error.h"

namespace rarere::tool {
namespace {

// A step of 1, 2, 2.5 or 5 times a power of ten giving about `target` ticks.
double NiceStep(double range, int target) {
    const double raw = range / target;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * power >= raw) return m * power;
    return 10.0 * power;
}

// Multiples of a round step.
std::vector<double> RoundPrices(const Frame& f) {
    std::vector<double> values;
    const double step = NiceStep(f.high - f.low, 8);
    for (double k = std::ceil(f.low / step); k * step <= f.high; ++k)
        values.push_back(k == 0 ? 0.0 : k * step);  // k * step is -0 for k = -0
    return values;
}

// On a log scale, most important first: the powers of ten, then their
// doubles and halves, then the other round values of each decade.
std::vector<double> DecadePrices(const Frame& f) {
    std::vector<double> values;
    const std::vector<std::vector<double>> ranks = {
        {1.0}, {2.0, 5.0}, {1.5, 2.5, 3.0, 4.0, 6.0, 7.0, 8.0, 9.0}};
    for (const auto& multiples : ranks)
        for (double decade = std::pow(10.0, std::floor(std::log10(f.low))); decade <= f.high; decade *= 10)
            for (double m : multiples)
                if (m * decade >= f.low && m * decade <= f.high) values.push_back(m * decade);
    return values;
}

// The candidates in turn, each kept unless it is within 30 pixels of one
// kept before.
std::vector<double> SpacedPrices(const Frame& f, const std::vector<double>& candidates) {
    std::vector<double> kept;
    for (double v : candidates)
        if (std::none_of(kept.begin(), kept.end(),
                         [&](double other) { return std::fabs(f.Y(other) - f.Y(v)) < 30; }))
            kept.push_back(v);
    return kept;
}

// The grid's prices. A log scale over less than a decade or so has few
// round values of its decades: it takes round steps like a linear one.
std::vector<double> GridPrices(const Frame& f) {
    if (!f.logScale) return SpacedPrices(f, RoundPrices(f));
    std::vector<double> prices = SpacedPrices(f, DecadePrices(f));
    return prices.size() >= 4 ? prices : SpacedPrices(f, RoundPrices(f));
}

std::string PriceLabel(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", value);
    return std::string(buffer) == "-0" ? "0" : buffer;
}

// Round prices, and "log scale" above them when it is one. A chart wider than
// a screen repeats the labels along the plot, so that they stay in view
// when it scrolls.
void DrawPriceAxis(std::string& out, const Frame& f) {
    out += "<g id=\"price-axis\" class=\"axis\">\n";
    if (f.logScale)
        SvgText(out, f.left - 6, f.top - 8, "log scale",
                "text-anchor=\"end\" class=\"scale-label\" fill=\"#666\" font-style=\"italic\"");
    for (double v : GridPrices(f)) {
        const double y = f.Y(v);
        const std::string label = PriceLabel(v);
        SvgLine(out, f.left, y, f.left + f.width, y, "class=\"grid\"");
        SvgText(out, f.left - 6, y + 4, label, "text-anchor=\"end\"");
        SvgText(out, f.left + f.width + 6, y + 4, label, "");
        for (double x = f.left + 900; f.width > 2000 && x < f.left + f.width - 300; x += 900)
            SvgText(out, x, y - 3, label, "class=\"inner-label\"");
    }
    out += "</g>\n";
}

// Ticks from the bars' times when every column has one; otherwise the
// labels themselves (or bar numbers), as many as fit.
std::vector<AxisTick> ColumnTicks(const Bars& bars, const Frame& f) {
    const ChartColumns& columns = f.columns;
    std::vector<std::int64_t> times;
    bool known = !bars.labelName.empty();
    for (int c = 0; c < columns.count && known; ++c) {
        const auto seconds = LabelSeconds(bars.Label(columns.Last(c)), bars.dayFirst);
        known = seconds.has_value();
        if (known) times.push_back(*seconds);
    }
    if (known && !times.empty()) {
        const std::optional<std::int64_t> before =
            columns.firstBar > 0 ? LabelSeconds(bars.Label(columns.firstBar - 1), bars.dayFirst)
                                 : std::nullopt;
        return TimeTicks(times, f.spacing, !IsTimeOfDay(bars.Label(columns.Last(0))), before);
    }
    std::size_t longest = 1;
    for (int c = 0; c < columns.count; c += std::max(1, columns.count / 20))
        longest = std::max(longest, bars.Label(columns.Last(c)).size());
    const int every =
        std::max(1, static_cast<int>(std::ceil((static_cast<double>(longest) * 6.5 + 24) / f.spacing)));
    std::vector<AxisTick> ticks;
    for (int c = 0; c < columns.count; c += every) ticks.push_back({c, bars.Label(columns.Last(c))});
    return ticks;
}

void DrawTimeAxis(std::string& out, const Frame& f, const Bars& bars, double axisY) {
    out += "<g id=\"date-axis\" class=\"axis\">\n";
    for (const AxisTick& tick : ColumnTicks(bars, f)) {
        const double x = f.X(tick.column);
        SvgLine(out, x, f.top, x, f.top + f.height, "class=\"grid\"");
        SvgLine(out, x, axisY, x, axisY + 5, "class=\"tick\"");
        SvgText(out, x, axisY + 18, tick.text, "text-anchor=\"middle\" class=\"time-label\"");
    }
    out += "</g>\n";
}

// The price range of the bars shown, with a margin.
void FitPrices(Frame& f, const Bars& bars) {
    const int first = f.columns.firstBar, end = first + f.columns.barCount;
    float low = bars.Low(first), high = bars.High(first);
    for (int bar = first; bar < end; ++bar) {
        low = std::min({low, bars.Low(bar), bars.High(bar)});
        high = std::max({high, bars.High(bar), bars.Low(bar)});
    }
    if (f.logScale) {
        if (!(low > 0.0f))
            throw ToolError(bars.path +
                            ": a logarithmic price axis needs prices above 0 (the lowest shown is " +
                            FormatFloat(low) + ")");
        const double span = std::log(double(high)) - std::log(double(low));
        const double margin = span > 0 ? span * 0.06 : 0.05;
        f.low = std::exp(std::log(double(low)) - margin);
        f.high = std::exp(std::log(double(high)) + margin);
    } else {
        const double margin =
            high > low ? (high - low) * 0.06 : std::max(1.0, std::fabs(double(high)) * 0.05);
        f.low = low - margin;
        f.high = high + margin;
    }
}

// The plot's columns, width, height and price range; its top waits for
// the legend, whose rows decide where the plot begins.
Frame LayOutFrame(const Bars& bars, const ChartOptions& options, double totalWidth) {
    Frame f;
    const int shown = options.lastBars > 0 ? std::min(options.lastBars, bars.Count()) : bars.Count();
    f.left = 64;
    f.width = totalWidth - 2 * f.left;
    // At most one column per two pixels: more bars are merged.
    f.columns = MergeIntoColumns(bars.Count() - shown, shown, static_cast<int>(f.width / 2));
    f.spacing = f.width / f.columns.count;
    f.height = std::clamp(totalWidth * 0.36, 300.0, 900.0);
    f.logScale = options.logScale;
    FitPrices(f, bars);
    return f;
}

// The file, the bars shown and how they are drawn.
std::string ChartTitle(const Bars& bars, const Frame& f) {
    const int first = f.columns.firstBar, shown = f.columns.barCount;
    std::string title =
        NameOf(PathOf(bars.path).filename()) + ": FORZQ2 engine, " + std::to_string(shown) + " bars";
    if (!bars.labelName.empty())
        title += ", " + ShownLabel(bars, first) + " to " + ShownLabel(bars, bars.Count() - 1);
    if (first > 0) title += " (last " + std::to_string(shown) + " of " + std::to_string(bars.Count()) + ")";
    if (f.columns.barsPerColumn > 1)
        title += ", " + std::to_string(f.columns.barsPerColumn) + " bars to a candle";
    if (f.logScale) title += ", log scale";
    return title;
}

// The document up to the first mark: size, title, the styles, the plot's
// clip and a white background.
void OpenSvg(std::string& out, const Frame& f, double width, double height, const std::string& title) {
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Px(width) + "\" height=\"" + Px(height) +
           "\" viewBox=\"0 0 " + Px(width) + " " + Px(height) +
           "\" font-family=\"Helvetica, Arial, sans-serif\" font-size=\"11\">\n";
    out += "<title>" + Escape(title) + "</title>\n";
    out +=
        "<style>\n"
        ".axis text, .legend text, .row-label { fill: #333; }\n"
        ".grid { stroke: #e6e6e6; stroke-width: 1; }\n"
        ".tick, .row-line { stroke: #bbb; stroke-width: 1; }\n"
        ".rising { fill: #ffffff; stroke: #444; stroke-width: 1; }\n"
        ".falling { fill: #444; stroke: #444; stroke-width: 1; }\n"
        ".bar { fill: none; stroke: #444; stroke-width: 1; }\n"
        ".merged path { stroke-opacity: 0.75; fill-opacity: 0.75; }\n"
        ".frame { fill: none; stroke: #999; stroke-width: 1; }\n"
        ".inner-label { fill: #999; font-size: 10px; }\n"
        "</style>\n";
    out += "<defs><clipPath id=\"plot-clip\"><rect x=\"" + Px(f.left) + "\" y=\"" + Px(f.top) +
           "\" width=\"" + Px(f.width) + "\" height=\"" + Px(f.height) + "\"/></clipPath></defs>\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
}

}  // namespace

std::string RenderChart(const Bars& bars, const EngineSeries& series, const ChartOptions& options) {
    const double totalWidth = std::max(options.width, kMinimumChartWidth);
    Frame f = LayOutFrame(bars, options, totalWidth);
    std::string legend;
    f.top = DrawLegend(legend, f.left, totalWidth - 20, 54, f.columns.barsPerColumn, bars.hasOpen,
                       f.spacing >= kMarkerSpacing) +
            24;
    const double stripTop = f.top + f.height + 14;
    const double rowS1 = stripTop + 10, rowP0 = stripTop + 30;
    const double axisY = stripTop + 44;
    const double totalHeight = axisY + 34;
    const std::string title = ChartTitle(bars, f);

    std::string out;
    out.reserve(static_cast<std::size_t>(f.columns.count) * 400 + 8000);
    OpenSvg(out, f, totalWidth, totalHeight, title);
    SvgText(out, f.left, 26, title, "font-size=\"15\" font-weight=\"bold\" fill=\"#222\"");
    out += legend;
    // Under the price, over the shading: lines, then the candles on top so
    // the bars stay visible where lines run through them.
    DrawRegime(out, f, series, kRegimeFill);
    DrawPriceAxis(out, f);
    DrawTimeAxis(out, f, bars, axisY);
    DrawSeries(out, f, series);
    DrawCandles(out, f, bars);
    out += "<rect class=\"frame\" x=\"" + Px(f.left) + "\" y=\"" + Px(f.top) + "\" width=\"" + Px(f.width) +
           "\" height=\"" + Px(f.height) + "\"/>\n";
    DrawExits(out, f, series);
    DrawSwitches(out, f, series, kS1, rowS1);
    DrawSwitches(out, f, series, kP0, rowP0);
    SvgLine(out, f.left, axisY, f.left + f.width, axisY, "class=\"tick\"");
    out += "</svg>\n";
    return out;
}

}  // namespace rarere::tool

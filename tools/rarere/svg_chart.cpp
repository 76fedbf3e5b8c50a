/*
 * Builds an SVG chart as one string: candles or high-low bars, the engine's lines over them,
 * shading where P1 is 1, and two rows of flag switches below. RenderChart picks the bars shown,
 * sizes the Frame and sets its price range; the drawing helpers then append to the string and take
 * their coordinates from Frame::X and Frame::Y. The Frame must be complete before they run, and
 * f.top depends on the legend, which is therefore drawn first into a string of its own. The order
 * of the calls is also the painting order, later elements covering earlier ones.
 */
#include "svg_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "date_label.h"
#include "number_format.h"
#include "tool_error.h"

namespace rarere::tool {
namespace {

struct LineStyle {
    int column;
    const char* colour;
    double width;
    const char* dash;  // empty: solid
    const char* caption;
};

// Pairs in neighbouring hues, upper line darker; candles stay grey so that
// no line is mistaken for them.
constexpr LineStyle kLines[] = {
    {kUS, "#e07b00", 1.1, "", "US upper band"},
    {kDS, "#c9a100", 1.1, "", "DS lower band"},
    {kHHS, "#7b3fa0", 1.1, "5 3", "HHS upper channel"},
    {kLLS, "#c07ad8", 1.1, "5 3", "LLS lower channel"},
    {kHS, "#1f4e9c", 1.4, "", "HS upper trend"},
    {kLS, "#4f9de0", 1.4, "", "LS lower trend"},
    {kUPP, "#d62728", 1.7, "", "UPP upper stop"},
    {kUDD, "#2a9d3a", 1.7, "", "UDD lower stop"},
};

constexpr const char* kRegimeFill = "#e4f3e1";
constexpr const char* kSwitchOn = "#2a9d3a";
constexpr const char* kSwitchOff = "#d62728";

std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// Formats a coordinate with at most one decimal: 12.34 gives 12.3, 12.04 gives 12.0 and then 12,
// and -0.04 passes through -0.0 and -0 to 0.
std::string Px(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", v);
    std::string s = buffer;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    return s == "-0" ? "0" : s;
}

// A step of 1, 2, 2.5 or 5 times a power of ten giving about `target` ticks.
double NiceStep(double range, int target) {
    // range must be above 0 for the logarithm. A range of 37 with target 8 gives raw 4.625 and
    // power 1; 1, 2 and 2.5 are too small, so the step is 5.
    const double raw = range / target;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * power >= raw) return m * power;
    return 10.0 * power;
}

// Maps bar numbers and prices to pixels. Y divides by the price range, or by its logarithm, so
// high must be above low, and on a log scale both must be above 0; RenderChart's margins keep the
// two apart.
struct Frame {
    int first = 0, count = 0;  // bars shown: first .. first + count - 1
    double spacing = 0;        // pixels per bar
    double left = 0, top = 0, width = 0, height = 0;
    double low = 0, high = 0;  // price range of the plot
    bool logScale = false;

    // The half puts a bar at the middle of its slot: with left 64 and spacing 10 the first bar
    // sits at 69.
    double X(int bar) const { return left + (bar - first + 0.5) * spacing; }
    double Y(double price) const {
        // SVG y grows downwards, so high maps to top and low to top + height. From 10 to 1000, a
        // price of 100 lies 91 percent down on the linear scale and halfway on the log scale.
        if (!logScale) return top + (high - price) / (high - low) * height;
        if (!(price > 0)) return top + 3 * height;  // below any plot: clipped
        return top + (std::log(high) - std::log(price)) / (std::log(high) - std::log(low)) * height;
    }
};

struct Tick {
    int bar;
    std::string text;
};

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Ticks at the first bar of a month, quarter, half-year, year ... whichever
// is the finest that leaves room for the labels; every k bars otherwise.
std::vector<Tick> DateTicks(const Bars& bars, const Frame& frame) {
    const double minGap = 72.0;
    std::vector<std::optional<DateLabel>> dates;
    // One shown label without a date stops the loop and sends the whole axis to the evenly spaced
    // ticks below, so the month branch can use dates[k] unchecked.
    bool allDates = !bars.labelName.empty();
    for (int k = 0; k < frame.count && allDates; ++k) {
        dates.push_back(ParseDateLabel(bars.labels[frame.first + k]));
        allDates = dates.back() && dates.back()->hasDate;
    }
    std::vector<Tick> ticks;
    if (allDates) {
        for (int months : {1, 2, 3, 6, 12, 24, 60, 120}) {
            ticks.clear();
            long previous = -1;
            for (int k = 0; k < frame.count; ++k) {
                // Counts months since year 0 and divides down to a period number: with months 3,
                // January to March 2024 give 24288 to 24290 and so 8096, April gives 8097.
                const long period = (dates[k]->year * 12L + dates[k]->month - 1) / months;
                if (period == previous) continue;
                // Set before the skip below, so the rest of the period cut by the left edge gets
                // no tick either.
                previous = period;
                if (k == 0) continue;  // the first bar is rarely a period's start
                std::string text = months < 12 ? std::string(kMonths[dates[k]->month - 1]) + " " +
                                                     std::to_string(dates[k]->year)
                                               : std::to_string(dates[k]->year);
                ticks.push_back({frame.first + k, text});
            }
            // Zero or one tick counts as roomy, so a span inside one month ends with no tick at
            // all. Gaps are measured in pixels: 12 bars at spacing 5 are 60 and fail, 21 are 105
            // and pass.
            bool roomy = true;
            for (std::size_t t = 1; t < ticks.size() && roomy; ++t)
                roomy = (ticks[t].bar - ticks[t - 1].bar) * frame.spacing >= minGap;
            if (roomy) return ticks;
        }
        return ticks;
    }
    // Keeps labels at least 110 pixels apart: 22 bars at spacing 5, 7 bars at spacing 16.
    const int every = std::max(1, static_cast<int>(std::ceil(110.0 / frame.spacing)));
    for (int k = 0; k < frame.count; k += every) ticks.push_back({frame.first + k, bars.Label(frame.first + k)});
    return ticks;
}

void Line(std::string& out, double x1, double y1, double x2, double y2, const char* attributes) {
    out += "<line x1=\"" + Px(x1) + "\" y1=\"" + Px(y1) + "\" x2=\"" + Px(x2) + "\" y2=\"" + Px(y2) + "\" " +
           attributes + "/>\n";
}

void Text(std::string& out, double x, double y, const std::string& text, const char* attributes) {
    out += "<text x=\"" + Px(x) + "\" y=\"" + Px(y) + "\" " + attributes + ">" + Escape(text) + "</text>\n";
}

void DrawRegime(std::string& out, const Frame& f, const EngineSeries& series) {
    out += "<g id=\"regime-long\" class=\"regime\" fill=\"" + std::string(kRegimeFill) + "\">\n";
    const auto& p1 = series.values[kP1];
    const int end = f.first + f.count;
    for (int bar = f.first; bar < end;) {
        // Validity begins at an index and holds from there on, so testing the first bar of a run
        // covers the rest of it.
        if (!(series.Valid(kP1, bar) && p1[bar] == 1.0f)) {
            ++bar;
            continue;
        }
        int stop = bar;
        while (stop < end && p1[stop] == 1.0f) ++stop;
        const double x = f.X(bar) - f.spacing / 2;
        out += "<rect x=\"" + Px(x) + "\" y=\"" + Px(f.top) + "\" width=\"" + Px((stop - bar) * f.spacing) +
               "\" height=\"" + Px(f.height) + "\"/>\n";
        bar = stop;
    }
    out += "</g>\n";
}

// Round prices from the bottom up, none closer than 30 pixels to the one
// below (on a log scale the steps crowd towards the top). A wide chart
// repeats the labels along the plot, so that they stay in view when it scrolls.
// Candidate prices for the grid, most important first: multiples of a
// round step, or on a log scale the powers of ten, then their doubles and
// halves, then the other round values of each decade.
std::vector<double> PriceCandidates(const Frame& f) {
    std::vector<double> values;
    if (!f.logScale) {
        const double step = NiceStep(f.high - f.low, 8);
        // Multiplying k by step, instead of adding step repeatedly, keeps rounding errors from
        // piling up. From 9.4 to 50.6 the step is 10 and the values are 10 to 50.
        for (double k = std::ceil(f.low / step); k * step <= f.high; ++k) values.push_back(k * step);
        return values;
    }
    const std::vector<std::vector<double>> ranks = {{1.0}, {2.0, 5.0}, {1.5, 2.5, 3.0, 4.0, 6.0, 7.0, 8.0, 9.0}};
    // Ranks are the outer loop because DrawPriceAxis takes candidates first come, first served.
    // From 8 to 120 this gives 10 and 100, then 20 and 50, then 8, 9, 15 and so on up to 90.
    for (const auto& multiples : ranks)
        for (double decade = std::pow(10.0, std::floor(std::log10(f.low))); decade <= f.high; decade *= 10)
            for (double m : multiples)
                if (m * decade >= f.low && m * decade <= f.high) values.push_back(m * decade);
    return values;
}

std::string PriceLabel(double value) {
    char buffer[32];
    // Six significant digits hide the rounding noise of k * step, so 0.30000000000000004 reads
    // 0.3; from a million on the label turns to exponent form.
    std::snprintf(buffer, sizeof buffer, "%.6g", value);
    return buffer;
}

// Round prices, none closer than 30 pixels to another. A wide chart
// repeats the labels along the plot, so that they stay in view when it scrolls.
void DrawPriceAxis(std::string& out, const Frame& f) {
    out += "<g id=\"price-axis\" class=\"axis\">\n";
    // Holds pixel positions, not prices, so the spacing rule works alike on both scales.
    std::vector<double> taken;
    for (double v : PriceCandidates(f)) {
        const double y = f.Y(v);
        if (std::any_of(taken.begin(), taken.end(), [&](double other) { return std::fabs(other - y) < 30; }))
            continue;
        taken.push_back(y);
        const std::string label = PriceLabel(v);
        Line(out, f.left, y, f.left + f.width, y, "class=\"grid\"");
        Text(out, f.left - 6, y + 4, label, "text-anchor=\"end\"");
        Text(out, f.left + f.width + 6, y + 4, label, "");
        // Runs for plots wider than 2000 pixels and stops 300 short of the right edge: with left
        // 64 and width 2500, labels stand at 964 and 1864.
        for (double x = f.left + 900; f.width > 2000 && x < f.left + f.width - 300; x += 900)
            Text(out, x, y - 3, label, "class=\"inner-label\"");
    }
    out += "</g>\n";
}

void DrawDateAxis(std::string& out, const Frame& f, const Bars& bars, double axisY) {
    out += "<g id=\"date-axis\" class=\"axis\">\n";
    for (const Tick& tick : DateTicks(bars, f)) {
        const double x = f.X(tick.bar);
        Line(out, x, f.top, x, f.top + f.height, "class=\"grid\"");
        Line(out, x, axisY, x, axisY + 5, "class=\"tick\"");
        Text(out, x, axisY + 18, tick.text, "text-anchor=\"middle\"");
    }
    out += "</g>\n";
}

void DrawCandles(std::string& out, const Frame& f, const Bars& bars) {
    // Whole pixels and at least one: spacing 5 gives 3, spacing 16 gives 11.
    const double body = std::max(1.0, std::floor(f.spacing * 0.7));
    std::string wicks, rising, falling;
    for (int bar = f.first; bar < f.first + f.count; ++bar) {
        const double x = std::round(f.X(bar) - 0.5) + 0.5;  // crisp one-pixel wicks
        wicks += "M" + Px(x) + " " + Px(f.Y(bars.high[bar])) + "V" + Px(f.Y(bars.low[bar]));
        if (!bars.hasOpen) {  // no open: a bar with the close as a tick to the right
            wicks += "M" + Px(x) + " " + Px(f.Y(bars.close[bar])) + "h" + Px(body / 2);
            continue;
        }
        const double open = bars.open[bar], close = bars.close[bar];
        const double yTop = f.Y(std::max(open, close)), yBottom = f.Y(std::min(open, close));
        std::string& target = close >= open ? rising : falling;
        // Traces the body from its top left corner clockwise; the floor of 0.8 keeps a body
        // visible when open equals close.
        target += "M" + Px(x - body / 2) + " " + Px(yTop) + "h" + Px(body) + "v" +
                  Px(std::max(0.8, yBottom - yTop)) + "h" + Px(-body) + "Z";
    }
    out += "<g id=\"candles\" class=\"candles\">\n";
    out += "<path class=\"wick\" d=\"" + wicks + "\"/>\n";
    if (bars.hasOpen) {
        out += "<path class=\"rising\" d=\"" + rising + "\"/>\n";
        out += "<path class=\"falling\" d=\"" + falling + "\"/>\n";
    }
    out += "</g>\n";
}

void DrawSeries(std::string& out, const Frame& f, const EngineSeries& series) {
    out += "<g id=\"lines\" clip-path=\"url(#plot-clip)\" fill=\"none\" stroke-linejoin=\"round\" "
           "stroke-opacity=\"0.9\">\n";
    for (const LineStyle& style : kLines) {
        const char* name = EngineColumnName(style.column);
        std::string d;
        // Starts at the first valid bar if that is inside the view; a column with no valid bar
        // shown yields an empty path, still written with its id.
        for (int bar = std::max(f.first, series.firstValid[style.column]); bar < f.first + f.count; ++bar) {
            // Far outside the plot only the clip's edge would show; keep the
            // path's numbers modest.
            const double y = std::clamp(f.Y(series.values[style.column][bar]), f.top - f.height, f.top + 2 * f.height);
            d += (d.empty() ? "M" : "L") + Px(f.X(bar)) + " " + Px(y);
        }
        out += "<path id=\"series-" + std::string(name) + "\" class=\"series " + name + "\" stroke=\"" +
               style.colour + "\" stroke-width=\"" + Px(style.width) + "\"";
        if (*style.dash) out += std::string(" stroke-dasharray=\"") + style.dash + "\"";
        out += " d=\"" + d + "\"><title>" + style.caption + "</title></path>\n";
    }
    out += "</g>\n";
}

// One row per flag under the prices: a rising triangle where the flag
// switches to 1, a falling one where it switches to 0.
void DrawSwitches(std::string& out, const Frame& f, const EngineSeries& series, int column, double rowY) {
    const char* name = EngineColumnName(column);
    const auto& v = series.values[column];
    out += "<g id=\"switches-" + std::string(name) + "\" class=\"switches " + name + "\">\n";
    Text(out, f.left - 6, rowY + 4, name, "text-anchor=\"end\" class=\"row-label\"");
    Line(out, f.left, rowY, f.left + f.width, rowY, "class=\"row-line\"");
    const double r = 4.5;
    // The loop looks one bar back, so it cannot start before bar 1; when older bars exist, a
    // switch on the first bar shown is still found.
    for (int bar = std::max(f.first, 1); bar < f.first + f.count; ++bar) {
        if (!series.Valid(column, bar - 1) || v[bar] == v[bar - 1]) continue;
        const double x = f.X(bar);
        const bool on = v[bar] == 1.0f;
        // y grows downwards, so rowY - r is the upper edge: a switch to 1 has two corners below
        // and its tip above.
        const std::string points = on ? Px(x - r) + "," + Px(rowY + r) + " " + Px(x + r) + "," + Px(rowY + r) + " " +
                                             Px(x) + "," + Px(rowY - r)
                                       : Px(x - r) + "," + Px(rowY - r) + " " + Px(x + r) + "," + Px(rowY - r) + " " +
                                             Px(x) + "," + Px(rowY + r);
        out += "<polygon points=\"" + points + "\" fill=\"" + (on ? kSwitchOn : kSwitchOff) + "\"/>\n";
    }
    out += "</g>\n";
}

// Entries left to right, on as many rows as the chart's width needs.
// Returns the height taken.
double DrawLegend(std::string& out, double left, double right, double y) {
    out += "<g id=\"legend\" class=\"legend\">\n";
    double x = left;
    const double rowHeight = 18;
    // Reserves room for an entry and returns its left edge. It may move y to a new row, so y has
    // to be read after the call.
    auto place = [&](const std::string& caption) {
        // 28 for the swatch and its gap, about 5.9 per character, 22 before the next entry: 13
        // characters take 126.7.
        const double width = 28 + 5.9 * static_cast<double>(caption.size()) + 22;
        if (x > left && x + width > right) {
            x = left;
            y += rowHeight;
        }
        const double at = x;
        x += width;
        return at;
    };
    const std::string regime = "long regime (P1 = 1)";
    double at = place(regime);
    out += "<rect x=\"" + Px(at) + "\" y=\"" + Px(y - 9) + "\" width=\"22\" height=\"12\" fill=\"" + kRegimeFill +
           "\" stroke=\"#9cc59a\"/>\n";
    Text(out, at + 28, y + 1, regime, "");
    for (const LineStyle& style : kLines) {
        at = place(style.caption);
        std::string attributes = std::string("stroke=\"") + style.colour + "\" stroke-width=\"" + Px(style.width + 0.6) + "\"";
        if (*style.dash) attributes += std::string(" stroke-dasharray=\"") + style.dash + "\"";
        Line(out, at, y - 3, at + 22, y - 3, attributes.c_str());
        Text(out, at + 28, y + 1, style.caption, "");
    }
    const std::string switches = "S1, P0 switch to 1 / to 0";
    at = place(switches);
    out += "<polygon points=\"" + Px(at + 2) + "," + Px(y + 1) + " " + Px(at + 11) + "," + Px(y + 1) + " " +
           Px(at + 6.5) + "," + Px(y - 8) + "\" fill=\"" + kSwitchOn + "\"/>\n";
    out += "<polygon points=\"" + Px(at + 13) + "," + Px(y - 8) + " " + Px(at + 22) + "," + Px(y - 8) + " " +
           Px(at + 17.5) + "," + Px(y + 1) + "\" fill=\"" + kSwitchOff + "\"/>\n";
    Text(out, at + 28, y + 1, switches, "");
    out += "</g>\n";
    // The y of the last row: started at 54, it is 54 for a single row and 72 for two.
    return y;
}

}  // namespace

std::string RenderChart(const Bars& bars, const EngineSeries& series, const ChartOptions& options) {
    Frame f;
    // At least one bar is needed, since the price range starts from bars.low[f.first]. A lastBars
    // of 0 or less shows all bars.
    f.count = options.lastBars > 0 ? std::min(options.lastBars, bars.Count()) : bars.Count();
    f.first = bars.Count() - f.count;
    // Fits the bars into 1160 pixels within limits: 100 bars get 11.6 each, 50 get 16 and leave
    // room, 500 get 5 and make the plot 2500 wide.
    f.spacing = std::clamp(1160.0 / f.count, 5.0, 16.0);
    f.left = 64;
    f.width = f.count * f.spacing;
    f.height = f.width > 2000 ? 600 : 520;
    f.logScale = options.logScale;
    const double totalWidth = std::max(f.left + f.width + 64, 1180.0);

    // The price axis follows the bars shown; lines that leave it are clipped.
    float low = bars.low[f.first], high = bars.high[f.first];
    for (int bar = f.first; bar < f.first + f.count; ++bar) {
        // Taking both fields for both ends keeps a bar with low and high swapped inside the range.
        low = std::min({low, bars.low[bar], bars.high[bar]});
        high = std::max({high, bars.high[bar], bars.low[bar]});
    }
    if (f.logScale) {
        // Written as a negation so that a NaN is refused as well.
        if (!(low > 0.0f))
            throw ToolError(bars.path + ": a logarithmic price axis needs prices above 0 (the lowest shown is " +
                            FormatFloat(low) + ")");
        const double span = std::log(double(high)) - std::log(double(low));
        // The margin is added in logarithms, so both ends move by the same factor: 10 to 1000
        // becomes about 7.6 to 1318. Equal prices get 0.05, as a zero span would make Y divide by
        // zero.
        const double margin = span > 0 ? span * 0.06 : 0.05;
        f.low = std::exp(std::log(double(low)) - margin);
        f.high = std::exp(std::log(double(high)) + margin);
    } else {
        // Prices from 40 to 60 are widened by 1.2 at both ends; when all are 50 the margin is 2.5,
        // which keeps high above low.
        const double margin = high > low ? (high - low) * 0.06 : std::max(1.0, std::fabs(double(high)) * 0.05);
        f.low = low - margin;
        f.high = high + margin;
    }

    // The legend goes first: its rows decide where the plot begins.
    std::string legend;
    // 54 is the y of the first legend row; one row puts the plot's top at 78, two at 96.
    f.top = DrawLegend(legend, f.left, std::min(totalWidth - 20, 1400.0), 54) + 24;
    const double stripTop = f.top + f.height + 14;
    const double rowS1 = stripTop + 10, rowP0 = stripTop + 30;
    const double axisY = stripTop + 44;
    const double totalHeight = axisY + 34;

    std::string title = options.title;
    if (title.empty()) {
        title = std::filesystem::path(bars.path).filename().string() + ": FORZQ2 engine, " + std::to_string(f.count) +
                " bars";
        if (!bars.labelName.empty()) title += ", " + bars.labels[f.first] + " to " + bars.labels.back();
        if (f.first > 0) title += " (last " + std::to_string(f.count) + " of " + std::to_string(bars.Count()) + ")";
    }

    std::string out;
    out.reserve(static_cast<std::size_t>(f.count) * 900 + 8000);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Px(totalWidth) + "\" height=\"" + Px(totalHeight) +
           "\" viewBox=\"0 0 " + Px(totalWidth) + " " + Px(totalHeight) +
           "\" font-family=\"Helvetica, Arial, sans-serif\" font-size=\"11\">\n";
    out += "<title>" + Escape(title) + "</title>\n";
    out += "<style>\n"
           ".axis text, .legend text, .row-label { fill: #333; }\n"
           ".grid { stroke: #e6e6e6; stroke-width: 1; }\n"
           ".tick, .row-line { stroke: #bbb; stroke-width: 1; }\n"
           ".wick { stroke: #555; stroke-width: 1; fill: none; }\n"
           ".rising { fill: #ffffff; stroke: #555; stroke-width: 1; }\n"
           ".falling { fill: #555; stroke: #555; stroke-width: 1; }\n"
           ".frame { fill: none; stroke: #999; stroke-width: 1; }\n"
           ".inner-label { fill: #999; font-size: 10px; }\n"
           "</style>\n";
    // DrawSeries refers to this id, so both must change together.
    out += "<defs><clipPath id=\"plot-clip\"><rect x=\"" + Px(f.left) + "\" y=\"" + Px(f.top) + "\" width=\"" +
           Px(f.width) + "\" height=\"" + Px(f.height) + "\"/></clipPath></defs>\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    Text(out, f.left, 26, title, "font-size=\"15\" font-weight=\"bold\" fill=\"#222\"");
    out += legend;

    // Shading and grid go beneath the candles and the lines above them; the frame follows, so it
    // covers the line ends at the plot's edge.
    DrawRegime(out, f, series);
    DrawPriceAxis(out, f);
    DrawDateAxis(out, f, bars, axisY);
    DrawCandles(out, f, bars);
    DrawSeries(out, f, series);
    out += "<rect class=\"frame\" x=\"" + Px(f.left) + "\" y=\"" + Px(f.top) + "\" width=\"" + Px(f.width) +
           "\" height=\"" + Px(f.height) + "\"/>\n";
    DrawSwitches(out, f, series, kS1, rowS1);
    DrawSwitches(out, f, series, kP0, rowP0);
    Line(out, f.left, axisY, f.left + f.width, axisY, "class=\"tick\"");
    out += "</svg>\n";
    return out;
}

}  // namespace rarere::tool

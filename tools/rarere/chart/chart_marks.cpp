// Candles, lines, the shaded regime and the crossing markers.
#include "chart/chart_marks.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "bars/shown_label.h"
#include "chart/chart_style.h"
#include "output/number_format.h"
#include "chart/svg_text.h"

namespace rarere::tool {

bool Drawn(const EngineSeries& series, int column, int bar) {
    if (!series.Valid(column, bar)) return false;
    if (column == kHHS || column == kLLS)
        return !(series.values[kHHS][bar] == 0.0f && series.values[kLLS][bar] == 0.0f);
    return true;
}

namespace {

// The runs of columns [first, stop) whose last bar has the flag valid and 1.
std::vector<std::pair<int, int>> RunsOfOne(const Frame& f, const EngineSeries& series, int flag) {
    auto on = [&](int column) {
        const int bar = f.columns.Last(column);
        return series.Valid(flag, bar) && series.values[flag][bar] == 1.0f;
    };
    std::vector<std::pair<int, int>> runs;
    for (int column = 0; column < f.columns.count;) {
        if (!on(column)) {
            ++column;
            continue;
        }
        int stop = column;
        while (stop < f.columns.count && on(stop)) ++stop;
        runs.push_back({column, stop});
        column = stop;
    }
    return runs;
}

// A band over the columns of each run, `y` to `y + height`.
void RunBands(std::string& out, const Frame& f, const std::vector<std::pair<int, int>>& runs, double y,
              double height) {
    for (auto [first, stop] : runs)
        out += "<rect x=\"" + Px(f.X(first) - f.spacing / 2) + "\" y=\"" + Px(y) + "\" width=\"" +
               Px((stop - first) * f.spacing) + "\" height=\"" + Px(height) + "\"/>\n";
}

}  // namespace

void DrawRegime(std::string& out, const Frame& f, const EngineSeries& series, const char* fill) {
    out += "<g id=\"regime-long\" class=\"regime\" fill=\"" + std::string(fill) + "\">\n";
    RunBands(out, f, RunsOfOne(f, series, kP1), f.top, f.height);
    out += "</g>\n";
}

namespace {

// The columns where a line leaves the plot above (-1) or below (1): the
// first of each run beyond the same edge.
struct Exit {
    int column, side;
};

std::vector<Exit> Exits(const Frame& f, const EngineSeries& series, int line) {
    std::vector<Exit> exits;
    int side = 0;
    for (int column = 0; column < f.columns.count; ++column) {
        const int bar = f.columns.Last(column);
        if (!Drawn(series, line, bar)) {
            side = 0;
            continue;
        }
        const double y = f.Y(series.values[line][bar]);
        const int now = y < f.top ? -1 : y > f.top + f.height ? 1 : 0;
        if (now != 0 && now != side) exits.push_back({column, now});
        side = now;
    }
    return exits;
}

}  // namespace

void DrawSeries(std::string& out, const Frame& f, const EngineSeries& series) {
    out +=
        "<g id=\"lines\" clip-path=\"url(#plot-clip)\" fill=\"none\" stroke-linejoin=\"round\" "
        "stroke-opacity=\"0.9\">\n";
    for (const LineStyle& style : kLines) {
        const char* name = EngineColumnName(style.column);
        std::string d;
        bool drawing = false;
        for (int column = 0; column < f.columns.count; ++column) {
            const int bar = f.columns.Last(column);
            if (!Drawn(series, style.column, bar)) {
                drawing = false;  // a gap, not a spike to the axis
                continue;
            }
            // Far outside the plot only the clip's edge would show; keep the
            // path's numbers modest.
            const double y =
                std::clamp(f.Y(series.values[style.column][bar]), f.top - f.height, f.top + 2 * f.height);
            d += (drawing ? "L" : "M") + Px(f.X(column)) + " " + Px(y);
            drawing = true;
        }
        out += "<path id=\"series-" + std::string(name) + "\" class=\"series " + name + "\" stroke=\"" +
               style.colour + "\" stroke-width=\"" + Px(style.width) + "\"";
        if (*style.dash) out += std::string(" stroke-dasharray=\"") + style.dash + "\"";
        out += " d=\"" + d + "\"><title>" + style.caption + "</title></path>\n";
    }
    out += "</g>\n";
}

// Where a line leaves the plot, a small arrow in its colour on the edge,
// pointing the way it went: the clip would otherwise hide that it did.
void DrawExits(std::string& out, const Frame& f, const EngineSeries& series) {
    out += "<g id=\"exits\" class=\"exits\">\n";
    std::vector<std::pair<double, int>> placed;  // x and side of the arrows so far
    for (const LineStyle& style : kLines)
        for (const Exit& exit : Exits(f, series, style.column)) {
            double x = f.X(exit.column);
            // Lines leaving together get arrows side by side.
            while (std::any_of(placed.begin(), placed.end(), [&](const std::pair<double, int>& p) {
                return p.second == exit.side && std::fabs(p.first - x) < 9;
            }))
                x += 9;
            placed.push_back({x, exit.side});
            const double edge = exit.side < 0 ? f.top : f.top + f.height, base = edge - exit.side * 7;
            out += "<polygon class=\"exit " + std::string(EngineColumnName(style.column)) + "\" points=\"" +
                   Px(x - 4) + "," + Px(base) + " " + Px(x + 4) + "," + Px(base) + " " + Px(x) + "," +
                   Px(edge) + "\" fill=\"" + style.colour + "\"><title>" + style.caption +
                   (exit.side < 0 ? " above" : " below") + " the plot</title></polygon>\n";
        }
    out += "</g>\n";
}

// One path per candle, wick and body together, with its bars and values
// as a tooltip. The wick stops at the body so a hollow body stays hollow.
void DrawCandles(std::string& out, const Frame& f, const Bars& bars) {
    const double body = std::clamp(std::floor(f.spacing * 0.7), 1.0, 15.0);
    // Merged candles span the lines' moves within them: slightly see-through.
    out += "<g id=\"candles\" class=\"candles" + std::string(f.columns.barsPerColumn > 1 ? " merged" : "") +
           "\" data-bars-per-candle=\"" + std::to_string(f.columns.barsPerColumn) + "\">\n";
    for (int column = 0; column < f.columns.count; ++column) {
        const Candle c = MergedCandle(bars, f.columns, column);
        const double x = std::round(f.X(column) - 0.5) + 0.5;  // crisp one-pixel wicks
        const double yHigh = f.Y(c.high), yLow = f.Y(c.low);
        std::string d, kind;
        if (!bars.hasOpen) {  // no open: a bar with the close as a tick to the right
            kind = "bar";
            d = "M" + Px(x) + " " + Px(yHigh) + "V" + Px(yLow) + "M" + Px(x) + " " + Px(f.Y(c.close)) + "h" +
                Px(std::max(1.0, body / 2));
        } else {
            kind = c.close >= c.open ? "rising" : "falling";
            const double yTop = f.Y(std::max(c.open, c.close));
            const double height = std::max(0.8, f.Y(std::min(c.open, c.close)) - yTop);
            d = "M" + Px(x) + " " + Px(std::min(yHigh, yTop)) + "V" + Px(yTop) + "M" + Px(x) + " " +
                Px(yTop + height) + "V" + Px(std::max(yLow, yTop + height)) + "M" + Px(x - body / 2) + " " +
                Px(yTop) + "h" + Px(body) + "v" + Px(height) + "h" + Px(-body) + "Z";
        }
        const int first = f.columns.First(column), last = f.columns.Last(column);
        std::string title = ShownLabel(bars, first);
        if (last > first)
            title += " to " + ShownLabel(bars, last) + " (" + std::to_string(last - first + 1) + " bars)";
        title += ":";
        if (bars.hasOpen) title += " open " + FormatFloat(c.open) + ",";
        title += " high " + FormatFloat(c.high) + ", low " + FormatFloat(c.low) + ", close " +
                 FormatFloat(c.close);
        out += "<path class=\"" + kind + "\" d=\"" + d + "\"><title>" + Escape(title) + "</title></path>\n";
    }
    out += "</g>\n";
}

// One row per flag under the prices: a band where the flag is 1 at a
// column's last bar, readable however narrow the columns; where they are
// wide enough for markers that keep apart, a rising triangle where it turns
// to 1 and a falling one where it turns to 0.
void DrawSwitches(std::string& out, const Frame& f, const EngineSeries& series, int column, double rowY) {
    const char* name = EngineColumnName(column);
    const auto& v = series.values[column];
    out += "<g id=\"switches-" + std::string(name) + "\" class=\"switches " + name + "\">\n";
    SvgText(out, f.left - 6, rowY + 4, name, "text-anchor=\"end\" class=\"row-label\"");
    SvgLine(out, f.left, rowY, f.left + f.width, rowY, "class=\"row-line\"");
    out += "<g class=\"flag-on\" fill=\"" + std::string(kSwitchOn) + "\" fill-opacity=\"" + kFlagOnOpacity +
           "\">\n";
    RunBands(out, f, RunsOfOne(f, series, column), rowY - kFlagBand / 2, kFlagBand);
    out += "</g>\n";
    const double r = 4.5;
    for (int c = 0; c < f.columns.count && f.spacing >= kMarkerSpacing; ++c) {
        const int bar = f.columns.Last(c);
        const int before = c > 0 ? f.columns.Last(c - 1) : f.columns.firstBar - 1;
        if (before < 0 || !series.Valid(column, before) || v[bar] == v[before]) continue;
        const double x = f.X(c);
        const bool on = v[bar] == 1.0f;
        const std::string points = on ? Px(x - r) + "," + Px(rowY + r) + " " + Px(x + r) + "," +
                                            Px(rowY + r) + " " + Px(x) + "," + Px(rowY - r)
                                      : Px(x - r) + "," + Px(rowY - r) + " " + Px(x + r) + "," +
                                            Px(rowY - r) + " " + Px(x) + "," + Px(rowY + r);
        out += "<polygon points=\"" + points + "\" fill=\"" + (on ? kSwitchOn : kSwitchOff) + "\"/>\n";
    }
    out += "</g>\n";
}

}  // namespace rarere::tool

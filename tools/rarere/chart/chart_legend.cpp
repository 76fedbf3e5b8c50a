// The legend: every mark of the chart with what it is, in words.
#include "chart/chart_legend.h"

#include "chart/chart_style.h"
#include "chart/svg_text.h"

namespace rarere::tool {
namespace {

// A rising and a falling triangle side by side at `at`.
void Triangles(std::string& out, double at, double y) {
    // Both triangles rest on the text's baseline `y` and span `at + 2` to `at + 22`, inside the 28
    // pixels an entry keeps for its mark.
    out += "<polygon points=\"" + Px(at + 2) + "," + Px(y + 1) + " " + Px(at + 11) + "," + Px(y + 1) + " " +
           Px(at + 6.5) + "," + Px(y - 8) + "\" fill=\"" + kSwitchOn + "\"/>\n";
    out += "<polygon points=\"" + Px(at + 13) + "," + Px(y - 8) + " " + Px(at + 22) + "," + Px(y - 8) + " " +
           Px(at + 17.5) + "," + Px(y + 1) + "\" fill=\"" + kSwitchOff + "\"/>\n";
}

}  // namespace

double DrawLegend(std::string& out, double left, double right, double y, int barsPerColumn, bool hasOpen,
                  bool switchMarkers) {
    out += "<g id=\"legend\" class=\"legend\">\n";
    double x = left;
    const double rowHeight = 18;
    // Where the next entry goes: on this row if it fits, else on a new one.
    auto place = [&](const std::string& caption) {
        // Mark, caption at an estimated 5.9 pixels per byte, then a gap: a 20-byte caption takes
        // 28 + 118 + 22 = 168.
        const double width = 28 + 5.9 * static_cast<double>(caption.size()) + 22;
        // The first entry of a row stays even if it is too wide, since a new row would give it no
        // more room.
        if (x > left && x + width > right) {
            x = left;
            y += rowHeight;
        }
        const double at = x;
        x += width;
        return at;
    };
    auto entry = [&](const std::string& caption) {
        // `place` runs before `y` is read for the text, as it may move `y` down a row.
        const double at = place(caption);
        SvgText(out, at + 28, y + 1, caption, "");
        return at;
    };

    double at = entry("long regime (P1 = 1)");
    out += "<rect x=\"" + Px(at) + "\" y=\"" + Px(y - 9) + "\" width=\"22\" height=\"12\" fill=\"" +
           kRegimeFill + "\" stroke=\"#9cc59a\"/>\n";
    const std::string merged = barsPerColumn > 1 ? " of " + std::to_string(barsPerColumn) + " bars" : "";
    if (hasOpen) {
        at = entry("candle" + merged +
                   (barsPerColumn > 1 ? ": first open, highest high, lowest low, last close"
                                      : ": open, high, low, close"));
        // The wick comes in two pieces, above and below the body, so that no line crosses the
        // hollow middle.
        out += "<path class=\"rising\" d=\"M" + Px(at + 6.5) + " " + Px(y - 10) + "V" + Px(y - 7) + "M" +
               Px(at + 6.5) + " " + Px(y) + "V" + Px(y + 3) + "M" + Px(at + 4) + " " + Px(y - 7) +
               "h5v7h-5Z\"/>\n";
        // One unbroken wick will do here, since the filled body hides its middle.
        out += "<path class=\"falling\" d=\"M" + Px(at + 16.5) + " " + Px(y - 10) + "V" + Px(y + 3) + "M" +
               Px(at + 14) + " " + Px(y - 7) + "h5v7h-5Z\"/>\n";
    } else {
        at = entry("bar" + merged + ": high to low, the close to the right");
        out += "<path class=\"bar\" d=\"M" + Px(at + 10.5) + " " + Px(y - 10) + "V" + Px(y + 3) + "M" +
               Px(at + 10.5) + " " + Px(y - 2) + "h5\"/>\n";
    }
    for (const LineStyle& style : kLines) {
        at = entry(style.caption);
        // Samples are 0.6 pixels thicker than the lines in the plot, so 1.1 becomes 1.7.
        std::string attributes =
            std::string("stroke=\"") + style.colour + "\" stroke-width=\"" + Px(style.width + 0.6) + "\"";
        if (*style.dash) attributes += std::string(" stroke-dasharray=\"") + style.dash + "\"";
        SvgLine(out, at, y - 3, at + 22, y - 3, attributes);
    }
    // Without triangles in the flag rows these two entries are left out, and the last caption
    // spells out what S1 and P0 are instead.
    if (switchMarkers) {
        Triangles(out, entry("trend-line cross (S1): up, down"), y);
        Triangles(out, entry("channel cross (P0): up, down"), y);
    }
    at = entry(switchMarkers ? "S1, P0 rows: shaded while 1"
                             : "trend-line cross (S1), channel cross (P0): rows shaded while 1");
    // Same colour and opacity as the bands in the flag rows, so the sample matches them.
    out += "<rect x=\"" + Px(at) + "\" y=\"" + Px(y - 8) + "\" width=\"22\" height=\"10\" fill=\"" +
           kSwitchOn + "\" fill-opacity=\"" + kFlagOnOpacity + "\"/>\n";
    out += "</g>\n";
    // Wrapping has moved `y` to the last row by now; RenderChart adds 24 to it for the top of the
    // plot, so the legend has to be laid out before anything that depends on that top.
    return y;
}

}  // namespace rarere::tool

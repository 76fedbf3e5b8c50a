/*
 * Builds SVG elements as text. SvgLine and SvgText append to a string the caller owns, sending
 * coordinates through Px and element text through Escape. Attributes go in verbatim, so the caller
 * must pass complete attribute markup whose values are already escaped.
 */
#include "chart/svg_text.h"

#include <cstdio>

namespace rarere::tool {

std::string Px(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", v);
    std::string s = buffer;
    // 12.04 prints as "12.0" and becomes "12"; -0.04 prints as "-0.0", is cut to "-0" and leaves
    // as "0".
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    return s == "-0" ? "0" : s;
}

std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void SvgLine(std::string& out, double x1, double y1, double x2, double y2, const std::string& attributes) {
    out += "<line x1=\"" + Px(x1) + "\" y1=\"" + Px(y1) + "\" x2=\"" + Px(x2) + "\" y2=\"" + Px(y2) + "\" " +
           attributes + "/>\n";
}

void SvgText(std::string& out, double x, double y, const std::string& text, const std::string& attributes) {
    out += "<text x=\"" + Px(x) + "\" y=\"" + Px(y) + "\" " + attributes + ">" + Escape(text) + "</text>\n";
}

}  // namespace rarere::tool

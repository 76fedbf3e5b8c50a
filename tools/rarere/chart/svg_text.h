// Pieces of SVG text shared by the chart's parts.
#pragma once

#include <string>

namespace rarere::tool {

// A coordinate with at most one decimal, never "-0".
std::string Px(double v);

// Text with <, >, & and " escaped for an attribute or an element.
std::string Escape(const std::string& text);

void SvgLine(std::string& out, double x1, double y1, double x2, double y2, const std::string& attributes);
void SvgText(std::string& out, double x, double y, const std::string& text, const std::string& attributes);

}  // namespace rarere::tool

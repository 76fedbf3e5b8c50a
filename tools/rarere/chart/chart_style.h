// The chart's colours and the look of each line, shared by the marks and
// the legend that explains them.
#pragma once

#include "module/engine_series.h"

namespace rarere::tool {

struct LineStyle {
    int column;
    const char* colour;
    double width;
    const char* dash;     // empty: solid
    const char* caption;  // what the line is, in the legend and its tooltip
};

// Pairs in neighbouring hues, upper line darker, but the bands: they run
// far apart, cross the other lines and each other, and so differ in hue
// and lightness both (orange and brown). Candles stay grey so that no line
// is mistaken for them.
inline constexpr LineStyle kLines[] = {
    {kUS, "#e07b00", 1.1, "", "upper band (US)"},
    {kDS, "#8c564b", 1.1, "", "lower band (DS)"},
    {kHHS, "#7b3fa0", 1.1, "5 3", "upper channel line (HHS)"},
    {kLLS, "#c07ad8", 1.1, "5 3", "lower channel line (LLS)"},
    {kHS, "#1f4e9c", 1.4, "", "upper trend line (HS)"},
    {kLS, "#4f9de0", 1.4, "", "lower trend line (LS)"},
    {kUPP, "#d62728", 1.7, "", "upper stop line (UPP)"},
    {kUDD, "#2a9d3a", 1.7, "", "lower stop line (UDD)"},
};

inline constexpr const char* kRegimeFill = "#e4f3e1";
inline constexpr const char* kSwitchOn = "#2a9d3a";
inline constexpr const char* kSwitchOff = "#d62728";
// The flag rows: the height of the band where a flag is 1, and the least
// column width at which each switch gets its triangle (narrower columns
// would pile them into a smear).
inline constexpr double kFlagBand = 10;
inline constexpr const char* kFlagOnOpacity = "0.4";  // of kSwitchOn
inline constexpr double kMarkerSpacing = 4;

}  // namespace rarere::tool

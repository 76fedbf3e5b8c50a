// Bar labels read as points in time, to put bars oldest-first and to place
// the chart's date ticks. Recognised: 2004-08-19, 2004/08/19, 2004.08.19,
// 20040819, 08/19/2004 (month first), 19.08.2004 (day first), each with an
// optional time "09:30" or "09:30:15" after a space or "T"; a time alone;
// or a plain number (a count or a Unix time).
#pragma once

#include <optional>
#include <string_view>

namespace rarere::tool {

struct DateLabel {
    bool hasDate = false;  // year, month, day are set
    int year = 0, month = 0, day = 0;
    double key = 0.0;      // increases with time: days and fractions, or the number
};

std::optional<DateLabel> ParseDateLabel(std::string_view text);

}  // namespace rarere::tool

// The chart's time axis: a point in time per column, and ticks at the
// starts of years, months, days, hours or minutes, whichever is the finest
// that leaves room for the labels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rarere::tool {

// Seconds since 1970-01-01 of a bar's label as a clock shows it (an offset
// or Z is left out, so the axis reads in the file's own time), a time of
// day alone counted from midnight; nothing for a label that is no time.
// Takes ISO dates, "YYYY-MM-DD HH:MM[:SS[.fff]]", ISO 8601 with T, Z or an
// offset, DD.MM.YYYY, a/b/yyyy (day first when `dayFirst`), and Unix time
// in seconds or milliseconds.
std::optional<std::int64_t> LabelSeconds(std::string_view label, bool dayFirst = false);

// A time of day without a date ("09:30"): the axis then has no calendar steps.
bool IsTimeOfDay(std::string_view label);

struct AxisTick {
    int column;
    std::string text;
};

// `times`: one per column, oldest first, all known. `spacing`: pixels per
// column. `hasDates`: the times carry calendar dates, not only times of
// day. `before`: the time of the bar before the first column, if it is
// known; without it the first column is taken to begin its day. The first
// date label, and the first of each new year, give the year; an intraday
// axis writes the date at a day's first bar, and before the clock time of
// its first label when the chart begins mid-day ("Mar 4 2024 12:00").
std::vector<AxisTick> TimeTicks(const std::vector<std::int64_t>& times, double spacing, bool hasDates,
                                std::optional<std::int64_t> before = std::nullopt);

}  // namespace rarere::tool

// Bar labels read as points in time, to put bars oldest-first and to place
// the chart's date ticks. Recognised: 2004-08-19, 2004/08/19, 2004.08.19,
// 20040819, 08/19/2004 (month first unless `dayFirst`), 19.08.2004 (day
// first), Jan 04, 2021 and 04-Jan-2021 (month names in English, short or
// whole, any case), each with an optional time "09:30", "09:30:15" or
// "09:30:15.250" after a space or "T", which may end in "Z" or an offset
// "+01:00", "+0100" or "+01", or in " AM" / " PM" (12-hour clock), or
// "0930" or "093015" without colons; a time alone; nine or more digits as
// Unix time (seconds, or milliseconds from 10^11 on); or a plain number (a
// count). Dates must exist in the calendar.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rarere::tool {

// How a date with slashes and the year last (03/04/2021) is read: the
// order found in the data (the reader's default), or the one given.
enum class DayMonthOrder { kFromData, kMonthFirst, kDayFirst };

struct DateLabel {
    bool hasDate = false;       // year, month, day are set
    bool orderMatters = false;  // read from a/b/yyyy, where day and month may trade places
    int year = 0, month = 0, day = 0;
    double key = 0.0;  // increases with time: days and fractions, or the number
};

std::optional<DateLabel> ParseDateLabel(std::string_view text, bool dayFirst = false);

// The same without the fixed-place reading of "YYYY-MM-DD HH:MM:SS": the
// reference that shortcut is tested against.
std::optional<DateLabel> ParseDateLabelGeneral(std::string_view text, bool dayFirst = false);

// 28 to 31.
int DaysInMonth(int year, int month);

// a / b rounded down (towards minus infinity): a day or a step from a
// time before 1970 as well.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b);

struct CivilDate {
    int year, month, day;
};

// The proleptic Gregorian date of a day count since 1970-01-01, before it too.
CivilDate CivilFromDays(std::int64_t days);

// A label of Unix time as milliseconds since 1970-01-01: all digits and
// nine to fifteen of them (eight are a date, 20040819), seconds, or
// milliseconds from 10^11 on (which as seconds would be beyond the year 5000).
std::optional<std::int64_t> EpochMilliseconds(std::string_view text);

// Milliseconds since 1970 as a calendar date and a UTC clock time,
// "2024-01-02 09:30 UTC", with seconds and milliseconds where they are not 0.
std::string EpochText(std::int64_t milliseconds);

}  // namespace rarere::tool

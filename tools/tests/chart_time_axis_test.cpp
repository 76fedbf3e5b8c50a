// The chart's time axis on its own: a point in time from each label format
// a bar file may hold, and ticks whose step follows the span shown, from
// minutes to decades, with labels that keep their distance.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bars/date_label.h"
#include "chart/chart_time_axis.h"

namespace rarere::tool {
namespace {

constexpr std::int64_t k20240304 = 1709510400;  // 2024-03-04 00:00 as Unix time

TEST(LabelSeconds, EveryTimeFormatGivesTheClockTime) {
    const struct {
        const char* label;
        std::optional<std::int64_t> seconds;
    } cases[] = {
        {"2024-03-04", k20240304},
        {"20240304", k20240304},
        {"04.03.2024", k20240304},
        {"2024-03-04 09:30", k20240304 + 34200},
        {"2024-03-04 09:30:15", k20240304 + 34215},
        {"2024-03-04 09:30:15.250", k20240304 + 34215},
        {"2024-03-04T09:30:15", k20240304 + 34215},
        {"2024-03-04T09:30:15Z", k20240304 + 34215},
        {"2024-03-04T09:30:15+01:00", k20240304 + 34215},  // the clock as written, not moved to UTC
        {"2024-03-04T09:30:15-05:00", k20240304 + 34215},
        {"04.03.2024 09:30", k20240304 + 34200},
        {"1709544600", k20240304 + 34200},     // Unix seconds
        {"1709544600000", k20240304 + 34200},  // Unix milliseconds
        {"09:30", 34200},                      // a time of day alone
        {"1969-12-31", -86400},
        {"17", std::nullopt},  // a count, no time
        {"bar 17", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(LabelSeconds(c.label), c.seconds) << c.label;
    EXPECT_TRUE(IsTimeOfDay("09:30"));
    EXPECT_FALSE(IsTimeOfDay("2024-03-04 09:30"));
}

TEST(CivilFromDays, DatesOnBothSidesOfTheEpochAndOfTheYearZero) {
    const struct {
        std::int64_t days;
        int year, month, day;
    } cases[] = {
        {0, 1970, 1, 1},       {-1, 1969, 12, 31},      {19786, 2024, 3, 4},
        {11016, 2000, 2, 29},  {-719468, 0, 3, 1},      {-719469, 0, 2, 29},
        {-719529, -1, 12, 31}, {2932896, 9999, 12, 31}, {-354285, 1000, 1, 1},
    };
    for (const auto& c : cases) {
        const CivilDate civil = CivilFromDays(c.days);
        EXPECT_EQ(civil.year, c.year) << c.days;
        EXPECT_EQ(civil.month, c.month) << c.days;
        EXPECT_EQ(civil.day, c.day) << c.days;
    }
    // Every 97th day from 1000 to 9999 reads back to its count.
    for (std::int64_t days = -354285; days <= 2932896; days += 97) {
        const CivilDate c = CivilFromDays(days);
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", c.year, c.month, c.day);
        const auto label = ParseDateLabel(text);
        ASSERT_TRUE(label) << text;
        ASSERT_EQ(label->key, static_cast<double>(days)) << text;
    }
}

TEST(EpochMilliseconds, NineToFifteenDigitsAreUnixTime) {
    const struct {
        const char* label;
        std::optional<std::int64_t> milliseconds;
    } cases[] = {
        {"1709544600", 1709544600000},   {"1709544600250", 1709544600250}, {"157887000", 157887000000},
        {"99999999999", 99999999999000}, {"100000000000", 100000000000},   {"20240304", std::nullopt},
        {"1709544600.5", std::nullopt},  {"-170954460", std::nullopt},     {"1234567890123456", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(EpochMilliseconds(c.label), c.milliseconds) << c.label;
}

TEST(EpochText, UnixTimeAsADateAndAUtcClock) {
    const struct {
        std::int64_t milliseconds;
        const char* text;
    } cases[] = {
        {1709544600000, "2024-03-04 09:30 UTC"},        {1709544615000, "2024-03-04 09:30:15 UTC"},
        {1709544600250, "2024-03-04 09:30:00.250 UTC"}, {0, "1970-01-01 00:00 UTC"},
        {157887000000, "1975-01-02 09:30 UTC"},         {-1000, "1969-12-31 23:59:59 UTC"},
    };
    for (const auto& c : cases) EXPECT_EQ(EpochText(c.milliseconds), c.text) << c.milliseconds;
}

// Columns `step` seconds apart from 2024-03-04 09:30 (sessions of
// `perDay` columns on weekdays when perDay > 0), `spacing` pixels each.
std::vector<AxisTick> Ticks(int columns, std::int64_t step, double spacing, int perDay = 0) {
    std::vector<std::int64_t> times;
    std::int64_t day = k20240304;
    for (int c = 0; c < columns; ++c) {
        if (perDay == 0) {
            times.push_back(k20240304 + 34200 + c * step);
            continue;
        }
        if (c > 0 && c % perDay == 0) {
            day += 86400;
            while ((day / 86400 + 3) % 7 >= 5) day += 86400;  // Saturday and Sunday
        }
        times.push_back(day + 34200 + (c % perDay) * step);
    }
    return TimeTicks(times, spacing, true);
}

// A label's shape: digits as '9', capitals as 'A', small letters as 'a'.
std::string Shape(const std::string& text) {
    std::string shape = text;
    for (char& ch : shape) {
        if (ch >= '0' && ch <= '9')
            ch = '9';
        else if (ch >= 'A' && ch <= 'Z')
            ch = 'A';
        else if (ch >= 'a' && ch <= 'z')
            ch = 'a';
    }
    return shape;
}

TEST(TimeTicks, TheStepFollowsTheSpan) {
    const std::vector<std::string> clock{"99:99"}, day{"Aaa 9", "Aaa 99"}, month{"Aaa 9999"}, year{"9999"};
    const struct {
        const char* span;
        std::vector<AxisTick> ticks;
        const std::vector<std::string>* mostly;  // the shapes of most labels
    } cases[] = {
        {"two hours of minutes", Ticks(120, 60, 12.0), &clock},
        {"a week of minutes in sessions", Ticks(5 * 390, 60, 0.75, 390), &clock},
        {"six months of minutes, merged", Ticks(736, 68 * 60, 2.0, 6), &day},
        {"four years of days", Ticks(1460, 86400, 1.0), &month},
        {"fifty years of days, merged", Ticks(730, 25 * 86400, 2.0), &year},
    };
    for (const auto& c : cases) {
        ASSERT_GE(c.ticks.size(), 4u) << c.span;
        int matching = 0;
        for (std::size_t k = 0; k < c.ticks.size(); ++k) {
            const std::string shape = Shape(c.ticks[k].text);
            for (const std::string& kind : *c.mostly) matching += shape == kind;
            if (k > 0) {
                EXPECT_GT(c.ticks[k].column, c.ticks[k - 1].column) << c.span;
            }
        }
        EXPECT_GE(2 * matching, static_cast<int>(c.ticks.size())) << c.span << ": " << c.ticks[0].text;
    }
}

TEST(TimeTicks, LabelsKeepTheirDistanceAndTheDateShowsWhereADayBegins) {
    const std::vector<AxisTick> ticks = Ticks(5 * 390, 60, 0.75, 390);
    const double spacing = 0.75;
    for (std::size_t k = 1; k < ticks.size(); ++k)
        EXPECT_GE((ticks[k].column - ticks[k - 1].column) * spacing, 44.0) << ticks[k].text;
    int dates = 0;
    for (const AxisTick& tick : ticks) dates += tick.text.rfind("Mar ", 0) == 0;
    EXPECT_EQ(dates, 5) << "one date label per session";
}

// Where the date labels sit and which give the year: on an intraday axis a
// date at a day's first bar (the chart's first column too when a day begins
// there) and before the first label's clock time when the chart begins
// mid-day, the year on the first date label and where the year turns.
TEST(TimeTicks, DatesSitAtDayStartsAndGiveTheYear) {
    std::vector<std::int64_t> minutes;  // two sessions of 390 minutes from 2024-03-04 09:30
    for (int day = 0; day < 2; ++day)
        for (int m = 0; m < 390; ++m) minutes.push_back(k20240304 + day * 86400 + 34200 + m * 60);
    const std::vector<std::int64_t> midSession(minutes.begin() + 150, minutes.end());
    std::vector<std::int64_t> days;  // Dec 16, 2024 to Jan 14, 2025
    for (int d = 0; d < 30; ++d) days.push_back(k20240304 + (287 + d) * std::int64_t{86400});
    const struct {
        const char* what;
        std::vector<AxisTick> ticks;
        std::vector<std::string> dates;  // the labels with a date, with the year if given
        std::vector<int> dateColumns;    // where they sit; empty: anywhere
    } cases[] = {
        {"sessions from the first bar", TimeTicks(minutes, 1.5, true), {"Mar 4 2024", "Mar 5"}, {0, 390}},
        {"a chart begun in the first bar's day",
         TimeTicks(minutes, 1.5, true, minutes[0] - 60),
         {"Mar 4 2024 10:00", "Mar 5"},
         {30, 390}},
        {"a chart begun mid-session",
         TimeTicks(midSession, 1.5, true, minutes[149]),
         {"Mar 4 2024 13:00", "Mar 5"},
         {60, 240}},
        {"days across the new year",
         TimeTicks(days, 30.0, true),
         // every other day, fewer beside the wider labels with the year
         {"Dec 17 2024", "Dec 21", "Dec 23", "Dec 25", "Dec 27", "Dec 29", "Dec 31", "Jan 4 2025", "Jan 8",
          "Jan 10", "Jan 12", "Jan 14"},
         {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> dates;
        std::vector<int> columns;
        for (const AxisTick& tick : c.ticks)
            if (tick.text.find(':') == std::string::npos || tick.text.find(' ') != std::string::npos) {
                dates.push_back(tick.text);
                columns.push_back(tick.column);
            }
        EXPECT_EQ(dates, c.dates) << c.what;
        if (!c.dateColumns.empty()) {
            EXPECT_EQ(columns, c.dateColumns) << c.what;
        }
    }
}

}  // namespace
}  // namespace rarere::tool

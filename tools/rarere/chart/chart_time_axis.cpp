#include "chart/chart_time_axis.h"

#include <algorithm>
#include <cstdio>

#include "bars/date_label.h"

namespace rarere::tool {
namespace {

constexpr std::int64_t kDay = 86400;

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A tick step: `seconds` for steps up to a week, else `months`.
struct Step {
    std::int64_t seconds;
    int months;
    int labelChars;  // the widest label it gives
};

constexpr Step kSteps[] = {
    {60, 0, 6},    {120, 0, 6},  {300, 0, 6},      {600, 0, 6},      {900, 0, 6},
    {1800, 0, 6},  {3600, 0, 6}, {7200, 0, 6},     {10800, 0, 6},    {21600, 0, 6},
    {43200, 0, 6}, {kDay, 0, 6}, {2 * kDay, 0, 6}, {7 * kDay, 0, 6}, {0, 1, 8},
    {0, 2, 8},     {0, 3, 8},    {0, 6, 8},        {0, 12, 4},       {0, 24, 4},
    {0, 60, 4},    {0, 120, 4},  {0, 240, 4},      {0, 600, 4},      {0, 1200, 4},
};

std::int64_t Period(const Step& step, std::int64_t t) {
    if (step.months > 0) {
        const CivilDate c = CivilFromDays(FloorDiv(t, kDay));
        return FloorDiv(c.year * 12LL + c.month - 1, step.months);
    }
    if (step.seconds == 7 * kDay) return FloorDiv(FloorDiv(t, kDay) + 3, 7);  // weeks from Monday
    return FloorDiv(t, step.seconds);
}

std::int64_t Day(std::int64_t t) { return FloorDiv(t, kDay); }

// "Mar 4", or "Mar 4 2024" with the year.
std::string DayText(std::int64_t t, bool withYear) {
    const CivilDate c = CivilFromDays(Day(t));
    std::string text = std::string(kMonths[c.month - 1]) + " " + std::to_string(c.day);
    return withYear ? text + " " + std::to_string(c.year) : text;
}

// The label of the period that `t` falls in. `startsDay`: the tick's
// column holds the first bar of a day, which an intraday axis labels with
// the date. `yearShown`: the year of the last date label before, if any;
// a date label gives its year when it is the first or the year changed.
std::string TickText(const Step& step, std::int64_t t, bool startsDay, std::optional<int> yearShown) {
    const CivilDate c = CivilFromDays(Day(t));
    if (step.months >= 12) return std::to_string(c.year);
    if (step.months > 0) return std::string(kMonths[c.month - 1]) + " " + std::to_string(c.year);
    if (step.seconds >= kDay || startsDay) return DayText(t, yearShown != c.year);
    const std::int64_t start = FloorDiv(t, step.seconds) * step.seconds;
    const std::int64_t ofDay = start - Day(start) * kDay;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d", static_cast<int>(ofDay / 3600),
                  static_cast<int>(ofDay / 60 % 60));
    return buffer;
}

struct PlacedTick {
    AxisTick tick;
    double x;
    double halfWidth;  // pixels
    bool startsDay;
};

// The ticks of one step at `columns`, labels kept apart by their widths;
// on an intraday axis a day's first bar wins over a clock time before it.
std::vector<AxisTick> PlaceTicks(const Step& step, const std::vector<std::int64_t>& times,
                                 const std::vector<int>& columns, double spacing, bool hasDates,
                                 bool firstStartsDay) {
    const bool intraday = hasDates && step.months == 0 && step.seconds < kDay;
    std::vector<PlacedTick> placed;
    std::optional<int> yearShown;
    for (int column : columns) {
        const bool startsDay =
            intraday && (column == 0 ? firstStartsDay : Day(times[column]) != Day(times[column - 1]));
        // The chart's first label carries its date: one begun mid-session
        // has its day and year before the clock time.
        auto textOf = [&] {
            const std::string text = TickText(step, times[column], startsDay, yearShown);
            return intraday && placed.empty() && !startsDay ? DayText(times[column], true) + " " + text
                                                            : text;
        };
        std::string text = textOf();
        double halfWidth = 3.0 * static_cast<double>(std::max<std::size_t>(step.labelChars, text.size()));
        const double x = column * spacing;
        while (!placed.empty() && x - placed.back().x < placed.back().halfWidth + halfWidth + 14 &&
               startsDay && !placed.back().startsDay) {
            placed.pop_back();  // a clock time gives way to the day's first bar
            if (placed.empty()) {
                yearShown.reset();
                text = textOf();
                halfWidth = 3.0 * static_cast<double>(std::max<std::size_t>(step.labelChars, text.size()));
            }
        }
        if (!placed.empty() && x - placed.back().x < placed.back().halfWidth + halfWidth + 14) continue;
        if (step.months == 0 && (step.seconds >= kDay || startsDay || placed.empty()))
            yearShown = CivilFromDays(Day(times[column])).year;
        placed.push_back({{column, text}, x, halfWidth, startsDay});
    }
    std::vector<AxisTick> ticks;
    for (PlacedTick& p : placed) ticks.push_back(std::move(p.tick));
    return ticks;
}

}  // namespace

std::optional<std::int64_t> LabelSeconds(std::string_view label, bool dayFirst) {
    if (const auto milliseconds = EpochMilliseconds(label)) return FloorDiv(*milliseconds, 1000);
    std::string text(label);
    // A fraction of a second, Z or an offset after the time of day: the
    // calendar reader takes the clock time before them.
    if (const auto time = text.find_first_of("T ", 6); time != std::string::npos)
        if (const auto extra = text.find_first_of("Z+-.", time); extra != std::string::npos)
            text.resize(extra);
    const auto date = ParseDateLabel(text, dayFirst);
    if (!date || (!date->hasDate && text.find(':') == std::string::npos)) return std::nullopt;  // a count
    return static_cast<std::int64_t>(date->key * kDay + (date->key >= 0 ? 0.5 : -0.5));
}

bool IsTimeOfDay(std::string_view label) {
    const auto date = ParseDateLabel(label);
    return date && !date->hasDate && label.find(':') != std::string_view::npos;
}

std::vector<AxisTick> TimeTicks(const std::vector<std::int64_t>& times, double spacing, bool hasDates,
                                std::optional<std::int64_t> before) {
    const double width = spacing * static_cast<double>(times.size());
    const bool firstStartsDay = !times.empty() && (!before || Day(*before) != Day(times[0]));
    for (const Step& step : kSteps) {
        if (!hasDates && step.seconds == 0) break;  // times of day only: no calendar steps
        const double minGap = step.labelChars * 6.0 + 14;
        std::vector<int> columns;
        // An intraday axis may open with the date at the first column, when a day begins there.
        if (hasDates && step.seconds > 0 && step.seconds < kDay && firstStartsDay) columns.push_back(0);
        for (std::size_t c = 1; c < times.size(); ++c)
            if (Period(step, times[c]) != Period(step, times[c - 1])) columns.push_back(static_cast<int>(c));
        // Room to spare, so that irregular data (nights, weekends) seldom needs a label dropped.
        if (static_cast<double>(columns.size()) * minGap > 0.9 * width &&
            &step != &kSteps[std::size(kSteps) - 1])
            continue;
        return PlaceTicks(step, times, columns, spacing, hasDates, firstStartsDay);
    }
    return {};
}

}  // namespace rarere::tool

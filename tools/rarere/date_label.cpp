/*
 * Reads a bar label as a date, a time of day or a plain number and reduces it to one sortable key.
 * The forms are tried in that order, and each must match the whole text, so a partial match falls
 * through to the next form. A date's key counts days since 1970 plus the fraction of the day, a
 * lone time is just that fraction, and a number is its own key. Keys of different kinds are
 * therefore not on a common scale.
 */
#include "date_label.h"

#include <charconv>
#include <cstdint>

namespace rarere::tool {
namespace {

// Reads an unsigned integer of `minDigits`..`maxDigits` digits at `pos`.
std::optional<int> Digits(std::string_view text, std::size_t& pos, int minDigits, int maxDigits) {
    // `pos` moves past the digits read, even when there are too few and nullopt is returned.
    // Reading stops at maxDigits; callers ask for at most 8, which fits an int.
    std::size_t start = pos;
    int value = 0;
    while (pos < text.size() && pos - start < static_cast<std::size_t>(maxDigits) &&
           text[pos] >= '0' && text[pos] <= '9')
        value = value * 10 + (text[pos++] - '0');
    if (pos - start < static_cast<std::size_t>(minDigits)) return std::nullopt;
    return value;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(int y, int m, int d) {
    // Counts years from March, so a leap day falls at the end of its year. 1970-01-01 becomes year
    // 1969, month index 10: era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool ValidDate(int y, int m, int d) {
    static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes kDays; keep that order.
    return y >= 1000 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= kDays[m - 1];
}

// "HH:MM" or "HH:MM:SS" from `pos` to the end; seconds since midnight.
std::optional<int> TimeOfDay(std::string_view text, std::size_t pos) {
    auto hours = Digits(text, pos, 1, 2);
    // The comparison also steps past the colon, so the minutes start at `pos`.
    if (!hours || pos >= text.size() || text[pos++] != ':') return std::nullopt;
    auto minutes = Digits(text, pos, 2, 2);
    if (!minutes) return std::nullopt;
    int seconds = 0;
    if (pos < text.size() && text[pos] == ':') {
        ++pos;
        auto s = Digits(text, pos, 2, 2);
        if (!s) return std::nullopt;
        seconds = *s;
    }
    // Trailing characters make the whole time invalid. Second 60 is accepted, as in a leap second.
    // "9:30" gives 9 * 3600 + 30 * 60 = 34200.
    if (pos != text.size() || *hours > 23 || *minutes > 59 || seconds > 60) return std::nullopt;
    return *hours * 3600 + *minutes * 60 + seconds;
}

// `pos` is where the date ended. Nothing after it means midnight; otherwise a space or "T" and a
// complete time must follow.
std::optional<DateLabel> FromParts(int y, int m, int d, std::string_view text, std::size_t pos) {
    if (!ValidDate(y, m, d)) return std::nullopt;
    int seconds = 0;
    if (pos < text.size()) {
        if (text[pos] != ' ' && text[pos] != 'T') return std::nullopt;
        auto t = TimeOfDay(text, pos + 1);
        if (!t) return std::nullopt;
        seconds = *t;
    }
    DateLabel label;
    label.hasDate = true;
    label.year = y;
    label.month = m;
    label.day = d;
    // Noon on 1970-01-02 gives 1 + 43200 / 86400.0 = 1.5.
    label.key = static_cast<double>(DaysFromCivil(y, m, d)) + seconds / 86400.0;
    return label;
}

std::optional<DateLabel> CalendarDate(std::string_view text) {
    std::size_t pos = 0;
    auto first = Digits(text, pos, 1, 8);
    if (!first) return std::nullopt;
    // Compact form: 20040819 splits into 2004, 8 and 19. Eight digits that make no valid date,
    // such as 12345678 with month 56, are left for ParseDateLabel to read as a number.
    if (pos == 8 && (pos == text.size() || text[pos] == ' ' || text[pos] == 'T'))
        return FromParts(*first / 10000, *first / 100 % 100, *first % 100, text, pos);
    if (pos >= text.size()) return std::nullopt;
    const char separator = text[pos];
    if (separator != '-' && separator != '/' && separator != '.') return std::nullopt;
    // Four leading digits mean the year comes first; otherwise the third part must be a year of
    // exactly four digits.
    const bool yearFirst = pos == 4;
    ++pos;
    auto second = Digits(text, pos, 1, 2);
    if (!second || pos >= text.size() || text[pos] != separator) return std::nullopt;
    ++pos;
    auto third = Digits(text, pos, yearFirst ? 1 : 4, yearFirst ? 2 : 4);
    if (!third) return std::nullopt;
    if (yearFirst) return FromParts(*first, *second, *third, text, pos);
    if (separator == '/') return FromParts(*third, *first, *second, text, pos);  // month first
    if (separator == '.') return FromParts(*third, *second, *first, text, pos);  // day first
    // A year-last date with dashes, such as 19-08-2004, is refused because no day or month order
    // is assumed for it.
    return std::nullopt;
}

}  // namespace

std::optional<DateLabel> ParseDateLabel(std::string_view text) {
    // Dates must be tried before numbers, since 20040819 would also parse as a plain number.
    if (auto date = CalendarDate(text)) return date;
    if (auto seconds = TimeOfDay(text, 0)) {
        DateLabel label;
        label.key = *seconds / 86400.0;
        return label;
    }
    double number = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The number must use up the whole text, so "12abc" is rejected instead of being read as 12.
    if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) {
        DateLabel label;
        label.key = number;
        return label;
    }
    return std::nullopt;
}

}  // namespace rarere::tool

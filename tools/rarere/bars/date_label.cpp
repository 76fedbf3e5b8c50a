/*
 * Turns a bar's label into a DateLabel whose key sorts by time, and day counts or Unix time back
 * into dates and text. ParseDateLabel tries the fixed-place form, then a chain of readers, each
 * returning nullopt for text not in its form so that the next can try. The general readers of
 * written dates end in FromParts, which checks the calendar and reads the time that follows. Dates
 * and Unix time get keys in days since 1970, a time alone a fraction of a day, and a plain number
 * is its own key.
 */
#include "bars/date_label.h"

#include <charconv>
#include <cstdio>
#include <cstdint>

namespace rarere::tool {
namespace {

// Reads an unsigned integer of `minDigits`..`maxDigits` digits at `pos`.
std::optional<int> Digits(std::string_view text, std::size_t& pos, int minDigits, int maxDigits) {
    // `pos` moves past the digits even when there are too few. Reading stops after `maxDigits`
    // without looking at what follows, so callers test the next character; the limit, nine at most
    // here, also keeps `value` within an int.
    std::size_t start = pos;
    int value = 0;
    while (pos < text.size() && pos - start < static_cast<std::size_t>(maxDigits) && text[pos] >= '0' &&
           text[pos] <= '9')
        value = value * 10 + (text[pos++] - '0');
    if (pos - start < static_cast<std::size_t>(minDigits)) return std::nullopt;
    return value;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(int y, int m, int d) {
    // Years are counted from March, so January and February belong to the year before and the leap
    // day comes last, where it shifts no other month.
    y -= m <= 2;
    // The division has to round down for negative years too, hence the 399; `yoe` then lies in 0
    // to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // (153 * k + 2) / 5 is the number of days before the k-th month after March: 31 for April (k =
    // 1), 61 for May (k = 2).
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // 2000-03-01, era is 5 and doe 0, which gives 730485 - 719468 = 11017.
    return era * 146097 + doe - 719468;
}

}  // namespace

// C++ division cuts towards zero, so one is taken off when there is a remainder and the signs
// differ: -1 / 86400000 is 0, and the result -1. `b` must not be 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The inverse of DaysFromCivil, with the same March-based years. Day 0 gives era 4, doe 135080,
// yoe 369, doy 306 and mp 10, which is January 1; the year is 369 + 1600, plus 1 because January
// belongs to the next calendar year.
CivilDate CivilFromDays(std::int64_t days) {
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // The leap days are taken out before dividing by 365; otherwise the last days of a four-year
    // cycle would spill into the next year.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {static_cast<int>(yoe + era * 400 + (month <= 2)), month, day};
}

// Fifteen digits at most cannot overflow 64 bits, and neither can the factor 1000, which is
// applied below 10^11. The unit follows from the value and not from the digit count: "1704187800"
// becomes 1704187800000.
std::optional<std::int64_t> EpochMilliseconds(std::string_view text) {
    if (text.size() < 9 || text.size() > 15) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value >= 100000000000LL ? value : value * 1000;
}

std::string EpochText(std::int64_t milliseconds) {
    constexpr std::int64_t kDayMs = 86400000;
    // Rounding down keeps `ofDay` between 0 and 86399999 before 1970 as well: -1 is day -1 with
    // 86399999 left, shown as 1969-12-31 23:59:59.999.
    const std::int64_t days = FloorDiv(milliseconds, kDayMs);
    const std::int64_t ofDay = milliseconds - days * kDayMs;
    const CivilDate c = CivilFromDays(days);
    const int seconds = static_cast<int>(ofDay / 1000 % 60), fraction = static_cast<int>(ofDay % 1000);
    char text[48];
    int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", c.year, c.month, c.day,
                          static_cast<int>(ofDay / 3600000), static_cast<int>(ofDay / 60000 % 60));
    // A fraction needs the seconds before it even when they are 0: 250 ms after midnight is
    // "00:00:00.250".
    if (seconds != 0 || fraction != 0) n += std::snprintf(text + n, sizeof text - n, ":%02d", seconds);
    if (fraction != 0) n += std::snprintf(text + n, sizeof text - n, ".%03d", fraction);
    return std::string(text, static_cast<std::size_t>(n)) + " UTC";
}

// `month` must be 1 to 12, as it indexes the table; callers check it first. 2000 is a leap year,
// 1900 is not.
int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

namespace {

// "HH:MM", "HH:MM:SS" or "HH:MM:SS.fff" from `pos` to the end, optionally
// followed (when `zoned`) by "Z" or "+HH:MM"/"-HH:MM"; seconds since
// midnight, less the offset, so that zoned times order as instants.
std::optional<double> TimeOfDay(std::string_view text, std::size_t pos, bool zoned) {
    auto hours = Digits(text, pos, 1, 2);
    if (!hours || pos >= text.size() || text[pos++] != ':') return std::nullopt;
    auto minutes = Digits(text, pos, 2, 2);
    if (!minutes) return std::nullopt;
    double seconds = 0;
    if (pos < text.size() && text[pos] == ':') {
        ++pos;
        auto s = Digits(text, pos, 2, 2);
        if (!s) return std::nullopt;
        seconds = *s;
        if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
            const std::size_t start = ++pos;
            auto fraction = Digits(text, pos, 1, 9);
            if (!fraction) return std::nullopt;
            double scale = 1;
            // The scale comes from the digits read, so that leading zeros count: ".050" is 50 /
            // 1000.
            for (std::size_t k = start; k < pos; ++k) scale *= 10;
            seconds += *fraction / scale;
        }
    }
    // Seconds below 61 let a leap second through; 23:59:60 then gets the same key as the next
    // midnight.
    if (*hours > 23 || *minutes > 59 || seconds >= 61) return std::nullopt;
    // "09:30 AM", "4:00 PM" (a space optional): hours 1 to 12, 12 AM midnight.
    std::size_t half = pos + (pos < text.size() && text[pos] == ' ');
    // The half of the day must be the last two characters, so no zone can follow it. Without an M
    // at the end the text goes on to the zone reading below.
    if (half + 2 == text.size() && (text[half + 1] == 'M' || text[half + 1] == 'm')) {
        const char c = text[half];
        const bool am = c == 'A' || c == 'a', pm = c == 'P' || c == 'p';
        if (!am && !pm) return std::nullopt;
        if (*hours < 1 || *hours > 12) return std::nullopt;
        // The remainder turns 12 into 0 before the afternoon's 12 hours are added: 12:30 AM is
        // hour 0, 12:30 PM hour 12 and 4 PM hour 16.
        const int hour = *hours % 12 + (pm ? 12 : 0);
        return hour * 3600 + *minutes * 60 + seconds;
    }
    double offset = 0;
    if (zoned && pos < text.size()) {
        if (text[pos] == 'Z' || text[pos] == 'z') {
            ++pos;
        } else if (text[pos] == '+' || text[pos] == '-') {
            const int sign = text[pos++] == '-' ? -1 : 1;
            auto oh = Digits(text, pos, 2, 2);
            if (!oh) return std::nullopt;
            if (pos < text.size() && text[pos] == ':') ++pos;
            // "+01" alone is a whole-hour offset.
            auto om = pos == text.size() ? std::optional<int>(0) : Digits(text, pos, 2, 2);
            if (!om || *oh > 23 || *om > 59) return std::nullopt;
            // East of Greenwich is positive and is subtracted below: "09:30+01:00" is 34200 - 3600
            // = 30600, or 08:30 UTC. The result may be negative ("00:30+01:00" gives -1800) or
            // exceed a day, which moves the key into a neighbouring day while the label keeps the
            // date as written.
            offset = sign * (*oh * 3600 + *om * 60);
        }
    }
    // Whatever is left over refuses the text, including a zone when `zoned` is false.
    if (pos != text.size()) return std::nullopt;
    return *hours * 3600 + *minutes * 60 + seconds - offset;
}

// "0930" or "093000": the time of day without colons, as broker exports
// and ISO 8601's basic form write it after a date.
std::optional<double> CompactTimeOfDay(std::string_view text) {
    // "9:30" also has four characters, but its colon fails the digit test below, and FromParts
    // then tries TimeOfDay.
    if (text.size() != 4 && text.size() != 6) return std::nullopt;
    int parts[3] = {0, 0, 0};
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] < '0' || text[k] > '9') return std::nullopt;
        // Two digits go to each part; with four digits the seconds stay 0.
        parts[k / 2] = parts[k / 2] * 10 + (text[k] - '0');
    }
    if (parts[0] > 23 || parts[1] > 59 || parts[2] >= 61) return std::nullopt;
    return parts[0] * 3600.0 + parts[1] * 60.0 + parts[2];
}

// `pos` is where the date ended in `text`. The month is checked before DaysInMonth uses it as an
// index.
std::optional<DateLabel> FromParts(int y, int m, int d, std::string_view text, std::size_t pos) {
    if (y < 1000 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return std::nullopt;
    double seconds = 0;
    if (pos < text.size()) {
        if (text[pos] != ' ' && text[pos] != 'T') return std::nullopt;
        // The form without colons goes first, since TimeOfDay would refuse it for the missing
        // colon.
        auto t = CompactTimeOfDay(text.substr(pos + 1));
        if (!t) t = TimeOfDay(text, pos + 1, true);
        if (!t) return std::nullopt;
        seconds = *t;
    }
    DateLabel label;
    label.hasDate = true;
    label.year = y;
    label.month = m;
    label.day = d;
    // 2024-01-02 09:30 is day 19724 plus 34200 / 86400, about 19724.396.
    label.key = static_cast<double>(DaysFromCivil(y, m, d)) + seconds / 86400.0;
    return label;
}

// The text is all digits, so the value is not negative and plain division already rounds down. The
// key is in days, so these labels sort together with written dates.
std::optional<DateLabel> EpochTime(std::string_view text) {
    const auto milliseconds = EpochMilliseconds(text);
    if (!milliseconds) return std::nullopt;
    const CivilDate civil = CivilFromDays(*milliseconds / 86400000);
    DateLabel label;
    label.hasDate = true;
    label.year = civil.year;
    label.month = civil.month;
    label.day = civil.day;
    label.key = static_cast<double>(*milliseconds) / 1000.0 / 86400.0;
    return label;
}

// 1 to 12 for an English month name, short ("Jan", "Sept") or whole, any case; 0 otherwise.
int MonthNamed(std::string_view name) {
    static const char* const kNames[12] = {"january",   "february", "march",    "april",
                                           "may",       "june",     "july",     "august",
                                           "september", "october",  "november", "december"};
    if (name.size() < 3) return 0;
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (int m = 0; m < 12; ++m) {
        const std::string_view whole = kNames[m];
        // A name cut anywhere else, such as "janu", does not match.
        if (lower == whole || lower == whole.substr(0, 3) || (m == 8 && lower == "sept")) return m + 1;
    }
    return 0;
}

// Returns the position after the run of letters, or `pos` itself when there is none.
std::size_t Letters(std::string_view text, std::size_t pos) {
    while (pos < text.size() &&
           ((text[pos] >= 'a' && text[pos] <= 'z') || (text[pos] >= 'A' && text[pos] <= 'Z')))
        ++pos;
    return pos;
}

// "Jan 04, 2021" (the comma optional), "04-Jan-2021" and "04 Jan 2021".
std::optional<DateLabel> TextMonthDate(std::string_view text) {
    std::size_t pos = 0;
    int y = 0, m = 0, d = 0;
    if (const std::size_t letters = Letters(text, 0); letters > 0) {
        m = MonthNamed(text.substr(0, letters));
        pos = letters;
        if (m == 0 || pos >= text.size() || text[pos++] != ' ') return std::nullopt;
        const auto day = Digits(text, pos, 1, 2);
        if (!day) return std::nullopt;
        if (pos < text.size() && text[pos] == ',') ++pos;
        // The space is required even after a comma: "Jan 4,2021" is refused.
        if (pos >= text.size() || text[pos++] != ' ') return std::nullopt;
        const auto year = Digits(text, pos, 4, 4);
        if (!year) return std::nullopt;
        y = *year, d = *day;
    } else {
        const auto day = Digits(text, pos, 1, 2);
        if (!day || pos >= text.size() || (text[pos] != '-' && text[pos] != ' ')) return std::nullopt;
        // The same mark must stand on both sides of the month, so "04-Jan 2021" is refused.
        // Without letters between them the name is empty and MonthNamed gives 0.
        const char mark = text[pos++];
        const std::size_t end = Letters(text, pos);
        m = MonthNamed(text.substr(pos, end - pos));
        pos = end;
        if (m == 0 || pos >= text.size() || text[pos++] != mark) return std::nullopt;
        const auto year = Digits(text, pos, 4, 4);
        if (!year) return std::nullopt;
        y = *year, d = *day;
    }
    if (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') return std::nullopt;
    return FromParts(y, m, d, text, pos);
}

std::optional<DateLabel> CalendarDate(std::string_view text, bool dayFirst) {
    std::size_t pos = 0;
    auto first = Digits(text, pos, 1, 8);
    if (!first) return std::nullopt;
    // Eight digits are split by division: 20040819 gives 2004, 8 and 19. In a longer run the next
    // character is a digit, which fails here and as a separator, and so leaves the text to
    // EpochTime.
    if (pos == 8 && (pos == text.size() || text[pos] == ' ' || text[pos] == 'T'))
        return FromParts(*first / 10000, *first / 100 % 100, *first % 100, text, pos);
    if (pos >= text.size()) return std::nullopt;
    const char separator = text[pos];
    if (separator != '-' && separator != '/' && separator != '.') return std::nullopt;
    // Four digits at the start can only be a year here, as a day or month has at most two.
    const bool yearFirst = pos == 4;
    ++pos;
    auto second = Digits(text, pos, 1, 2);
    // Both separators must be alike. A decimal such as "1.5" ends here for want of a second one,
    // and is later read as a plain number.
    if (!second || pos >= text.size() || text[pos] != separator) return std::nullopt;
    ++pos;
    auto third = Digits(text, pos, yearFirst ? 1 : 4, yearFirst ? 2 : 4);
    if (!third) return std::nullopt;
    if (yearFirst) return FromParts(*first, *second, *third, text, pos);
    if (separator == '/') {
        auto date = dayFirst ? FromParts(*third, *second, *first, text, pos)
                             : FromParts(*third, *first, *second, text, pos);
        // Tells the caller that the other `dayFirst` could give another date: 03/04/2021 is March
        // 4 or April 3. A date impossible in the given order, such as 13/04/2021 with the month
        // first, is refused and not swapped.
        if (date) date->orderMatters = true;
        return date;
    }
    if (separator == '.') return FromParts(*third, *second, *first, text, pos);  // day first
    return std::nullopt;
}

}  // namespace

namespace {

// Does not check for digits; FixedPlaceDate has matched the shape before it calls this.
int Two(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// "YYYY-MM-DD", with " HH:MM" or " HH:MM:SS" (or 'T'): most files' form,
// read at fixed places. Only a valid date and time is returned; anything
// else goes the general way, which gives the same for these.
std::optional<DateLabel> FixedPlaceDate(std::string_view text) {
    const std::size_t n = text.size();
    // The three lengths are the places where the shape below may end: after the date, the minutes
    // or the seconds. "2004-08-19 09:30 AM" also has 19 characters, but fails on the space where a
    // colon is due.
    if (n != 10 && n != 16 && n != 19) return std::nullopt;
    const char* p = text.data();
    static const char kShape[] = "dddd-dd-dd?dd:dd:dd";
    for (std::size_t i = 0; i < n; ++i) {
        const char want = kShape[i];
        const char c = p[i];
        const bool ok = want == 'd'   ? (c >= '0' && c <= '9')
                        : want == '?' ? (c == ' ' || c == 'T')
                                      : c == want;
        if (!ok) return std::nullopt;
    }
    const int y = Two(p) * 100 + Two(p + 2), m = Two(p + 5), d = Two(p + 8);
    if (y < 1000 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return std::nullopt;
    int seconds = 0;
    if (n > 10) {
        const int hours = Two(p + 11), minutes = Two(p + 14), secs = n == 19 ? Two(p + 17) : 0;
        if (hours > 23 || minutes > 59 || secs >= 61) return std::nullopt;
        seconds = hours * 3600 + minutes * 60 + secs;
    }
    DateLabel label;
    label.hasDate = true;
    label.year = y;
    label.month = m;
    label.day = d;
    // Must stay the same arithmetic as in FromParts, so that both ways give equal keys.
    label.key = static_cast<double>(DaysFromCivil(y, m, d)) + static_cast<double>(seconds) / 86400.0;
    return label;
}

}  // namespace

// `dayFirst` has no bearing on the fixed-place form, whose year comes first.
std::optional<DateLabel> ParseDateLabel(std::string_view text, bool dayFirst) {
    if (auto date = FixedPlaceDate(text)) return date;
    return ParseDateLabelGeneral(text, dayFirst);
}

// The order matters: Unix time is also a valid plain number, so EpochTime must come before the
// number reading, which would take the seconds for a count.
std::optional<DateLabel> ParseDateLabelGeneral(std::string_view text, bool dayFirst) {
    if (auto date = CalendarDate(text, dayFirst)) return date;
    if (auto date = TextMonthDate(text)) return date;
    if (auto epoch = EpochTime(text)) return epoch;
    if (auto seconds = TimeOfDay(text, 0, false)) {
        DateLabel label;
        // `hasDate` stays false; 09:30 gets the key 34200 / 86400, about 0.396.
        label.key = *seconds / 86400.0;
        return label;
    }
    double number = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The number must take up the whole text, so "12 bars" is no label of this kind.
    if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) {
        DateLabel label;
        label.key = number;
        return label;
    }
    return std::nullopt;
}

}  // namespace rarere::tool

// The pieces a bar file is read with: cells, prices and time labels.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include <string>
#include <vector>

#include "bars/csv_cells.h"
#include "bars/date_label.h"
#include "bars/price_cell.h"
#include "bars/text_source.h"

namespace rarere::tool {
namespace {

// Reads the first record with the text declared complete, and copies the cells into strings of
// their own so that the list does not depend on the local record.
std::vector<std::string> Quoted(std::string_view text, char separator = ',') {
    QuotedRecord record;
    std::size_t pos = 0;
    EXPECT_TRUE(NextQuotedRecord(text, pos, separator, true, record));
    return std::vector<std::string>(record.cells.begin(), record.cells.end());
}

// Blanks around a cell go, separators and line breaks inside quotes stay, and a doubled quote
// stands for one. The record ends at the first line break outside quotes, so "next" is not read.
// With a tab as separator, a tab is never trimmed as a blank: two in a row enclose an empty cell.
TEST(CsvCells, QuotedRecordsAsRfc4180) {
    EXPECT_EQ(Quoted("a,b,c"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Quoted("\"1,000.00\",x"), (std::vector<std::string>{"1,000.00", "x"}));
    EXPECT_EQ(Quoted("\"say \"\"hi\"\"\",\"\"\r\n"), (std::vector<std::string>{"say \"hi\"", ""}));
    EXPECT_EQ(Quoted(" a ; \"b;c\" ;", ';'), (std::vector<std::string>{"a", "b;c", ""}));
    EXPECT_EQ(Quoted("\"two\nlines\",z\nnext"), (std::vector<std::string>{"two\nlines", "z"}));
    EXPECT_EQ(Quoted(" \"a\"\t\t\"c\" \t", '\t'), (std::vector<std::string>{"a", "", "c", ""}));
}

TEST(CsvCells, AnOpenRecordWaitsForMoreText) {
    QuotedRecord record;
    std::size_t pos = 0;
    // With the flag false more text may follow, so an open quote is no error: the call fails and
    // leaves pos where it was, and the caller can try again from there with a longer text.
    EXPECT_FALSE(NextQuotedRecord("a,\"open\nstill", pos, ',', false, record));
    EXPECT_EQ(pos, 0u);
    // Text after a closing quote does not stop the record; badQuoteCell names the cell by its
    // index from 0, here the second.
    EXPECT_TRUE(NextQuotedRecord("a,\"x\"y,b\n", pos, ',', false, record));
    EXPECT_EQ(record.badQuoteCell, 1);
    EXPECT_EQ(record.lines, 1);
}

TEST(CsvCells, PlainSplitMatchesQuotedOnTextWithoutQuotes) {
    // Blanks, a carriage return, trailing separators and an empty line are where two splitters
    // would most easily part.
    for (std::string_view line : {"a,b,c", " a ,b\t,c\r", "a,,", ""}) {
        std::string_view cells[8];
        const int count = SplitPlainCells(line, ',', cells, 8);
        EXPECT_EQ(std::vector<std::string>(cells, cells + count), Quoted(line)) << line;
    }
}

TEST(PriceCell, NumbersMissingMarkersAndTheRest) {
    struct Case {
        const char* cell;
        bool decimalComma;
        PriceCell status;
        float value;
    };
    // decimalComma decides which mark is accepted: "104,06" is a number only with it, "104.06"
    // only without. One currency sign may lead a number, but not stand alone, be doubled or
    // precede a missing marker. 1e39 is beyond the largest float, about 3.4e38, and so is bad
    // rather than infinite. The euro sign is a literal of its own because the hex escape would
    // otherwise swallow the digits after it.
    const Case cases[] = {
        {"104.06", false, PriceCell::kNumber, 104.06f},
        {"-0.5", false, PriceCell::kNumber, -0.5f},
        {"1e3", false, PriceCell::kNumber, 1000.0f},
        {"104,06", true, PriceCell::kNumber, 104.06f},
        {"", false, PriceCell::kMissing, 0},
        {"null", false, PriceCell::kMissing, 0},
        {"NaN", false, PriceCell::kMissing, 0},
        {"n/a", true, PriceCell::kMissing, 0},
        {"-", false, PriceCell::kMissing, 0},
        {"104,06", false, PriceCell::kBad, 0},
        {"104.06", true, PriceCell::kBad, 0},
        {"+1", false, PriceCell::kBad, 0},
        {"inf", false, PriceCell::kBad, 0},
        {"1e39", false, PriceCell::kBad, 0},
        {"$123.45", false, PriceCell::kNumber, 123.45f},
        {"\xE2\x82\xAC"
         "104,06",
         true, PriceCell::kNumber, 104.06f},
        {"$", false, PriceCell::kBad, 0},
        {"$null", false, PriceCell::kBad, 0},
        {"$$1", false, PriceCell::kBad, 0},
    };
    for (const Case& c : cases) {
        float value = 0;
        EXPECT_EQ(ReadPriceCell(c.cell, c.decimalComma, value), c.status) << c.cell;
        // The value is compared for numbers only; the other statuses promise nothing about it.
        if (c.status == PriceCell::kNumber) {
            EXPECT_EQ(value, c.value) << c.cell;
        }
    }
}

// Prices and arguments are read by one rule: finite floats only.
TEST(ParseFloat, FiniteNumbersOnly) {
    EXPECT_EQ(ParseFloat("104.06"), 104.06f);
    EXPECT_EQ(ParseFloat("1e3"), 1000.0f);
    EXPECT_EQ(ParseFloat("3.4e38"), 3.4e38f);
    // -0 equals 0 under ==, so the sign has to be asked for.
    EXPECT_TRUE(std::signbit(*ParseFloat("-0")));
    // The whole text must be the number: blanks around it, a leading plus, hex and a decimal comma
    // are refused.
    for (const char* text : {"", "inf", "-inf", "nan", "NaN", "1e39", "+1", "0x10", "1,5", " 1", "1 "})
        EXPECT_FALSE(ParseFloat(text)) << text;
}

TEST(DateLabel, FormatsOrderAsInstants) {
    // Each pair: the first is earlier than the second.
    const std::pair<const char*, const char*> earlier[] = {
        {"2024-01-02", "2024-01-03"},
        {"2024-01-02 09:30", "2024-01-02 09:30:00.5"},
        {"2024-01-02T10:30:00+01:00", "2024-01-02T09:30:01Z"},
        {"2024-01-02T09:30:00Z", "2024-01-02T09:00:00-00:45"},
        {"31.12.2023", "01.01.2024"},
        {"1704187800", "1704187801"},
        {"1704187800000", "1704187800500"},
        {"20240102 0930", "20240102 093001"},
        {"2024-01-02T10:30:00+01", "2024-01-02T09:30:01+00:00"},
        {"2024-01-02 093059", "2024-01-02 09:31"},
        {"2024-01-02 12:59 AM", "2024-01-02 01:00 AM"},
        {"2024-01-02 11:59 AM", "2024-01-02 12:00 PM"},
        {"01/02/2024 9:30 am", "01/02/2024 4:00PM"},
        {"Jan 04, 2021", "January 5 2021"},
        {"31-Dec-2020", "01-jan-2021"},
        {"04 Jan 2021 16:00", "Sept 1, 2021"},
    };
    // Keys are compared across formats, so offsets and the 12-hour clock must be resolved first:
    // 10:30:00+01:00 is 09:30:00 UTC, one second before 09:30:01Z, and 12:59 AM is 00:59, before
    // 1:00 AM.
    for (auto [a, b] : earlier) {
        auto first = ParseDateLabel(a), second = ParseDateLabel(b);
        ASSERT_TRUE(first && second) << a << " " << b;
        EXPECT_TRUE(first->hasDate && second->hasDate) << a;
        EXPECT_LT(first->key, second->key) << a << " " << b;
    }
    auto epoch = ParseDateLabel("1704187800");
    // Packs the date into one number as yyyymmdd; 1704187800 is 2024-01-02 09:30 UTC. The same
    // instant in milliseconds must give the same key.
    EXPECT_EQ(epoch->year * 10000 + epoch->month * 100 + epoch->day, 20240102);
    EXPECT_EQ(ParseDateLabel("1704187800000")->key, epoch->key);
}

TEST(DateLabel, CalendarInvalidDatesAreNone) {
    for (const char* text : {"2021-02-29", "2024-04-31", "31.04.2024", "2024-13-01", "2024-01-02 24:00",
                             "2024-01-02T09:30+25:00", "20240102 2400", "20240102 09301", "yesterday"})
        EXPECT_FALSE(ParseDateLabel(text)) << text;
    // Beside AM or PM the hour runs from 1 to 12, so 13 and 00 are refused. Month names need a
    // spelling that is known, and years exactly four digits.
    for (const char* text : {"2024-01-02 13:00 PM", "2024-01-02 00:30 AM", "2024-01-02 09:30 XM",
                             "Feb 30, 2021", "Jun 04 21", "04-Jun 2021", "Ju 04, 2021", "04-Jan-20211"})
        EXPECT_FALSE(ParseDateLabel(text)) << text;
    // A century is a leap year only when 400 divides it: 2000 is, 1900 is not.
    EXPECT_TRUE(ParseDateLabel("2024-02-29"));
    EXPECT_TRUE(ParseDateLabel("2000-02-29"));
    EXPECT_FALSE(ParseDateLabel("1900-02-29"));
}

// a/b/yyyy reads either way round, and says that the order matters.
TEST(DateLabel, DayFirstOrMonthFirst) {
    const auto monthFirst = ParseDateLabel("03/04/2021"), dayFirst = ParseDateLabel("03/04/2021", true);
    ASSERT_TRUE(monthFirst && dayFirst);
    // Month and day packed as one number: 03/04 gives 304 month first and 403 day first.
    EXPECT_EQ(monthFirst->month * 100 + monthFirst->day, 304);
    EXPECT_EQ(dayFirst->month * 100 + dayFirst->day, 403);
    EXPECT_TRUE(monthFirst->orderMatters && dayFirst->orderMatters);
    // 19 cannot be a month, and the parser fails instead of swapping the two by itself.
    EXPECT_FALSE(ParseDateLabel("19/08/2004"));
    EXPECT_EQ(ParseDateLabel("19/08/2004", true)->day, 19);
    // These forms fix their own order, so asking for day first must not raise the flag.
    for (const char* text : {"2004-08-19", "19.08.2004", "2004/08/19", "Aug 19, 2004"})
        EXPECT_FALSE(ParseDateLabel(text, true)->orderMatters) << text;
}

// Short decimals take a path of their own: the same floats as from_chars.
TEST(PriceCell, ShortDecimalsReadAsFromChars) {
    // A fixed seed makes a failing text come up again on the next run.
    std::mt19937 random(20);
    for (int k = 0; k < 2000000; ++k) {
        const int digits = 1 + static_cast<int>(random() % 8);
        std::string text = random() % 4 == 0 ? "-" : "";
        std::string number;
        for (int d = 0; d < digits; ++d) number += static_cast<char>('0' + random() % 10);
        // A point at 0 or at the end is not inserted, so the random texts have a digit on both
        // sides of it: "123" with point 1 becomes "1.23". Forms such as "5." and ".5" are left to
        // the list below.
        const int point = static_cast<int>(random() % (digits + 1));
        if (point > 0 && point < digits) number.insert(static_cast<std::size_t>(point), ".");
        text += number;
        float expected = 0, got = 0;
        std::from_chars(text.data(), text.data() + text.size(), expected);
        ASSERT_EQ(ReadPriceCell(text, false, got), PriceCell::kNumber) << text;
        // Bits are compared, since == would let a lost sign of zero pass.
        std::uint32_t a, b;
        std::memcpy(&a, &expected, 4);
        std::memcpy(&b, &got, 4);
        ASSERT_EQ(a, b) << text;
    }
    // Forms at the edge of the short path: a point at either end, two points, nine digits, leading
    // zeros and a negative zero.
    for (const char* odd : {"5.", ".5", "-", "1.2.3", "12345678.9", "0.00000001", "-0", "007.50"}) {
        float expected = 0, got = 0;
        const std::string_view text(odd);
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), expected);
        // from_chars stops at the first character it cannot use, so "1.2.3" counts as a number
        // only if the end were reached, which it is not.
        const bool number = ec == std::errc() && end == text.data() + text.size() && std::isfinite(expected);
        const PriceCell status = ReadPriceCell(text, false, got);
        if (text == "-") continue;  // a missing price, not a number
        EXPECT_EQ(status == PriceCell::kNumber, number) << odd;
        if (number) {
            EXPECT_EQ(std::signbit(got), std::signbit(expected)) << odd;
            EXPECT_EQ(got, expected) << odd;
        }
    }
}

// The fixed-place reading of ISO dates and times gives what the general
// parser gives, for valid and invalid ones alike.
TEST(DateLabel, FixedPlaceReadingMatchesTheGeneralOne) {
    std::mt19937 random(21);
    // A random number from 0 to most, padded with zeros to count digits.
    auto digits = [&](int count, int most) {
        std::string out = std::to_string(static_cast<int>(random() % static_cast<unsigned>(most + 1)));
        while (static_cast<int>(out.size()) < count) out = "0" + out;
        return out;
    };
    for (int k = 0; k < 300000; ++k) {
        // The limits reach just past the valid ranges, and zero is included, so months 0 and 13,
        // day 32, hour 24 and minute 60 turn up among the valid ones.
        std::string text = digits(4, 9999) + "-" + digits(2, 13) + "-" + digits(2, 32);
        // 0 is a date alone, 1 adds hours and minutes, 2 adds seconds as well.
        const auto form = random() % 3;
        if (form > 0) text += std::string(random() % 2 ? " " : "T") + digits(2, 24) + ":" + digits(2, 60);
        if (form > 1) text += ":" + digits(2, 61);
        const auto fast = ParseDateLabel(text), general = ParseDateLabelGeneral(text);
        // Both must refuse the same texts; the fields are compared only where both accept.
        ASSERT_EQ(fast.has_value(), general.has_value()) << text;
        if (!fast) continue;
        EXPECT_EQ(fast->key, general->key) << text;
        EXPECT_EQ(fast->year * 10000 + fast->month * 100 + fast->day,
                  general->year * 10000 + general->month * 100 + general->day)
            << text;
        EXPECT_EQ(fast->hasDate, general->hasDate) << text;
    }
}

// The text of a file in UTF-16 or with carriage returns alone, read a
// byte at a time or all at once: the same UTF-8 with '\n' line ends.
TEST(TextSource, ConvertsHoweverTheReadsFall) {
    const std::string utf8 = "Date\tClose \xE2\x82\xAC \xF0\x9F\x93\x88\n2024-01-02\t10.5\n";
    std::string le = "\xFF\xFE", be = "\xFE\xFF";
    // The chart sign lies beyond 16 bits, so it comes as two surrogate units that the decoder must
    // join into one four-byte UTF-8 character.
    for (char16_t unit : u"Date\tClose \u20AC \U0001F4C8\r\n2024-01-02\t10.5\r\n") {
        // The loop runs over the literal's array, whose last element is the terminating zero.
        if (unit == 0) break;
        le += static_cast<char>(unit & 0xFF), le += static_cast<char>(unit >> 8);
        be += static_cast<char>(unit >> 8), be += static_cast<char>(unit & 0xFF);
    }
    const std::string crlf = "Date\tClose \xE2\x82\xAC \xF0\x9F\x93\x88\r\n2024-01-02\t10.5\r\n";
    const std::string cr =
        "\xEF\xBB\xBF"
        "Date\tClose \xE2\x82\xAC \xF0\x9F\x93\x88\r2024-01-02\t10.5\r";
    // The byte order mark is dropped. Only a carriage return that stands alone becomes '\n'; the
    // pair "\r\n" of the UTF-16 texts is expected unchanged.
    const std::pair<std::string, std::string> cases[] = {{le, crlf}, {be, crlf}, {cr, utf8}, {utf8, utf8}};
    for (const auto& [bytes, text] : cases) {
        std::string storage;
        EXPECT_EQ(DecodedText(bytes, storage), text);
        // Read one byte at a time, so that characters, surrogate pairs and line ends are split
        // across calls and the source must carry its state over.
        TextSource source{std::string_view(bytes)};
        std::string small;
        char c;
        while (source.Read(&c, 1) == 1) small += c;
        EXPECT_EQ(small, text);
    }
    // A lone surrogate and an odd last byte: the replacement character.
    std::string storage;
    // The length of 9 is given because the text holds zero bytes, at which a plain C string would
    // end. The unit D800 is followed by "b" instead of its second half, and the last "c" is half a
    // unit: each gives one EF BF BD.
    EXPECT_EQ(DecodedText(std::string("\xFF\xFE"
                                      "a\0\x00\xD8"
                                      "b\0"
                                      "c",
                                      9),
                          storage),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
}

}  // namespace
}  // namespace rarere::tool

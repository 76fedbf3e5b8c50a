// Where a bar file keeps what the tool reads: the separator, the columns
// found by name in the header, and the decimal mark.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bars/date_label.h"

namespace rarere::tool {

struct BarLayout {
    char separator = ',';
    bool decimalComma = false;
    int label = -1, open = -1, high = -1, low = -1, close = -1;
    int labelTime = -1;   // a time-of-day column beside a date column: joined to it
    int cellsNeeded = 0;  // one past the last column read
    int prices[4] = {};   // the price columns present, in file order
    int priceCount = 0;
    std::vector<std::string> names;  // the header's cells
    // Dates a/b/yyyy: the order given, or found in the data (then the
    // label and line that showed it: "'13/01/2004' (line 5)").
    DayMonthOrder dayMonth = DayMonthOrder::kFromData;
    std::string dayMonthFrom;

    // "column 'close' (5)": by name and 1-based number.
    std::string Column(int index) const;
};

// The fault of a date a/b/yyyy that exists only in the order other than
// the layout's (`label` in full, with its time of day).
std::string OtherOrderMessage(const BarLayout& layout, std::string_view label);

// Whichever of tab, semicolon and comma the header line uses most.
char DetectSeparator(std::string_view headerLine);

// The columns of a header row, by name in any case, with spaces around it
// or in angle brackets ("<CLOSE>"), "Close/Last" for close; throws ToolError (at `line`) for a missing
// close, for high without low or the reverse, and for a price column named
// twice. The bars' time is the first column named date (or DTYYYYMMDD),
// time, datetime or timestamp; with both a date and a time column, the two
// together.
BarLayout FindColumns(const std::string& path, long line, char separator,
                      const std::vector<std::string_view>& cells);

// With ';' as the separator a comma in a price is a decimal comma: true
// when the first price cell of `sample` (data lines) holding a '.' or a ','
// holds a ','.
bool DetectDecimalComma(const BarLayout& layout, std::string_view sample);

// A warning when no column is read as the bars' time but the first one
// holds a calendar date in the first row of `sample` (data lines): a time
// column under another name ("Datum") is otherwise ignored without a word
// and the bars are numbered.
std::optional<std::string> UnreadDateWarning(const std::string& path, const BarLayout& layout,
                                             std::string_view sample);

}  // namespace rarere::tool

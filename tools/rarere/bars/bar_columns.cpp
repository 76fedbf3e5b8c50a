/*
 * Turns a bar file's header row into the BarLayout that the row parsers index cells by.
 * BarReader::ReadHeader first has the separator counted on the raw header line, splits the line by
 * it and passes the cells to FindColumns. The data lines after the header then decide the decimal
 * mark and whether to warn about a date column that is not read. No state is kept here: what is
 * learned travels in the layout or in the return value, and a header that cannot be used ends in a
 * ToolError.
 */
#include "bars/bar_columns.h"

#include <algorithm>

#include "bars/csv_cells.h"
#include "support/ascii_case.h"
#include "bars/date_label.h"
#include "support/tool_error.h"

namespace rarere::tool {
namespace {

// "Close", " close " and "<CLOSE>" name the same column.
std::string ColumnKey(std::string_view s) {
    s = TrimCell(s);
    // Trimmed again inside the brackets, so "< Close >" also becomes "close".
    if (s.size() >= 2 && s.front() == '<' && s.back() == '>') s = TrimCell(s.substr(1, s.size() - 2));
    return LowerAscii(s);
}

}  // namespace

// `index` is not checked against `names`, so a caller with a cell beyond the header must test it
// first, as ParseQuotedChunk does.
std::string BarLayout::Column(int index) const {
    return "column '" + names[index] + "' (" + std::to_string(index + 1) + ")";
}

std::string OtherOrderMessage(const BarLayout& layout, std::string_view label) {
    const bool dayFirst = layout.dayMonth == DayMonthOrder::kDayFirst;
    const std::string order = dayFirst ? "day/month/year" : "month/day/year";
    // Empty unless a date in the data settled the order; BarReader::NoteDayMonth then stores that
    // date here, to be quoted as the example.
    if (layout.dayMonthFrom.empty())
        return "'" + std::string(label) + "' is not a day of the calendar read " + order + " (" +
               (dayFirst ? "--day-first" : "--month-first") + ")";
    return "'" + std::string(label) + "' is not a " + order + " date like " + layout.dayMonthFrom +
           ": the file mixes day-first and month-first dates; write them all one way";
}

char DetectSeparator(std::string_view header) {
    char best = ',';
    long bestCount = 0;
    for (char c : {',', ';', '\t'}) {
        long count = std::count(header.begin(), header.end(), c);
        // Strictly more, so a tie goes to the earlier candidate and a header with none of the
        // three gives a comma.
        if (count > bestCount) best = c, bestCount = count;
    }
    return best;
}

BarLayout FindColumns(const std::string& path, long line, char separator,
                      const std::vector<std::string_view>& cells) {
    BarLayout layout;
    layout.separator = separator;
    auto fail = [&](const std::string& what) {
        throw ToolError(path + ": line " + std::to_string(line) + ": " + what);
    };
    int firstTime = -1, date = -1, timeOfDay = -1;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        std::string name = ColumnKey(cells[i]);
        if (name == "dtyyyymmdd") name = "date";   // the date column of MetaStock ASCII exports
        if (name == "close/last") name = "close";  // a common download's newest-first closes
        // One entry per header cell, unrecognised ones too, so that a column's index is also its
        // index in `names`.
        layout.names.emplace_back(cells[i]);
        const int column = static_cast<int>(i);
        if (name == "date" || name == "time" || name == "datetime" || name == "timestamp") {
            if (firstTime < 0) firstTime = column;
            if (name == "date" && date < 0) date = column;
            if (name == "time" && timeOfDay < 0) timeOfDay = column;
            continue;
        }
        int* slot = name == "open"    ? &layout.open
                    : name == "high"  ? &layout.high
                    : name == "low"   ? &layout.low
                    : name == "close" ? &layout.close
                                      : nullptr;
        if (slot == nullptr) continue;
        if (*slot >= 0)
            fail("column '" + name + "' appears twice (columns " + std::to_string(*slot + 1) + " and " +
                 std::to_string(i + 1) + "); rename or remove one");
        *slot = column;
    }
    // Intraday exports often give the day and the time of day apart.
    if (date >= 0 && timeOfDay >= 0) {
        // The pair wins over an earlier timestamp column: "timestamp,date,time" gives label 1 and
        // labelTime 2.
        layout.label = date;
        layout.labelTime = timeOfDay;
    } else {
        // Stays -1 when no time column was found; the bars then get no labels.
        layout.label = firstTime;
    }
    std::string missing;
    for (auto [index, name] : {std::pair{layout.high, "high"}, {layout.low, "low"}, {layout.close, "close"}})
        if (index < 0) missing += missing.empty() ? name : std::string(", ") + name;
    const bool closeOnly = layout.close >= 0 && layout.high < 0 && layout.low < 0;
    if (!missing.empty() && !closeOnly)
        fail("missing column " + missing +
             " (the header must name high, low and close, or close alone for the exports that read only "
             "closes)");
    // An absent column is -1 and adds 0; with date at 0 and close at 4 the result is 5.
    for (int index : {layout.label, layout.labelTime, layout.open, layout.high, layout.low, layout.close})
        layout.cellsNeeded = std::max(layout.cellsNeeded, index + 1);
    for (int index : {layout.open, layout.high, layout.low, layout.close})
        if (index >= 0) layout.prices[layout.priceCount++] = index;
    // ParseRow takes prices[0] as the leftmost price column, and ReadPrices names the first faulty
    // cell in file order. "close,high,low" is collected as 1, 2, 0 and sorted to 0, 1, 2. A close
    // column is certain by now, so prices[0] is set.
    std::sort(layout.prices, layout.prices + layout.priceCount);
    return layout;
}

bool DetectDecimalComma(const BarLayout& layout, std::string_view sample) {
    if (layout.separator != ';') return false;
    std::size_t pos = 0;
    QuotedRecord record;
    while (pos < sample.size()) {
        // Passing false leaves out a record cut off by the end of the sample.
        if (!NextQuotedRecord(sample, pos, layout.separator, false, record)) break;
        for (int column : {layout.open, layout.high, layout.low, layout.close}) {
            if (column < 0 || column >= static_cast<int>(record.cells.size())) continue;
            std::string_view cell = record.cells[column];
            // The comma is tested first, so "1.234,5" means decimal commas; "104" has neither mark
            // and the search goes on.
            if (cell.find(',') != std::string_view::npos) return true;
            if (cell.find('.') != std::string_view::npos) return false;
        }
    }
    return false;
}

std::optional<std::string> UnreadDateWarning(const std::string& path, const BarLayout& layout,
                                             std::string_view sample) {
    // A price in the first column rules out a date there.
    if (layout.label >= 0 || layout.names.empty() ||
        std::count(layout.prices, layout.prices + layout.priceCount, 0))
        return std::nullopt;
    std::size_t pos = 0;
    QuotedRecord record;
    if (!NextQuotedRecord(sample, pos, layout.separator, true, record) || record.cells.empty())
        return std::nullopt;
    const std::string_view cell = TrimCell(record.cells[0]);
    auto date = ParseDateLabel(cell);
    // A date such as 19/08/2004 exists only with the day first, so both orders are tried.
    if (!date) date = ParseDateLabel(cell, true);
    // All digits may be a count or an identifier as well as Unix time.
    if (!date || !date->hasDate || EpochMilliseconds(cell)) return std::nullopt;
    return "warning: " + path + ": " + layout.Column(0) + " holds dates (" + std::string(cell) +
           ") but is not read as the bars' time, so the bars are numbered: name it date, time, datetime "
           "or timestamp";
}

}  // namespace rarere::tool

#include "bars/bar_chunk.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "bars/csv_cells.h"
#include "bars/date_label.h"
#include "bars/price_cell.h"
#include "support/counted.h"

namespace rarere::tool {
namespace {

// A date whose day or month does not exist: digits with '-', '/' or '.'
// between them in the first ten characters that do not read as a date.
bool LooksLikeCalendarDate(std::string_view text) {
    const std::string_view day = text.substr(0, text.find_first_of(" T"));
    if (ParseDateLabel(day)) return false;
    std::size_t digits = 0, marks = 0;
    for (char c : text.substr(0, 10)) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '-' || c == '/' || c == '.')
            ++marks;
        else
            break;
    }
    return digits >= 6 && marks == 2;
}

std::string BadNumberAdvice(std::string_view cell, bool decimalComma) {
    const bool comma = cell.find(',') != std::string_view::npos;
    const bool point = cell.find('.') != std::string_view::npos;
    if (decimalComma && point)
        return " (the file has decimal commas: write the number without '.' thousands marks)";
    if (!decimalComma && comma && point) return " (write the number without thousands separators)";
    if (!decimalComma && comma) return " (for a decimal comma give --decimal-comma)";
    double wide = 0.0;
    const auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), wide);
    if (ec == std::errc() && end == cell.data() + cell.size() && std::isfinite(wide))
        return " a price can hold: a price is a single-precision number, at most about 3.4e38";
    return " (a price must be a number such as 104.06)";
}

// A row's cells as the parts of it read them.
struct Row {
    const BarLayout& layout;
    const std::string_view* cells;
    int count;
    long line;
    BarChunk& chunk;

    // Records the row's fault (the place is added later); false, to return.
    bool Fail(int column, const std::string& what) const {
        chunk.errorLine = line;
        chunk.error = layout.Column(column) + ": " + what;
        return false;
    }
};

std::string MissingPriceMessage(int cells) {
    return "missing (the line has " + Counted(cells, "cell") + "); give every bar all of its prices";
}

enum class Prices { kRead, kAllMissing, kFault };

// The price cells into `bar` and `open`. They are read in file order, so
// that a message names the first faulty one; a row with every price missing
// is skipped, one with some missing is a fault.
Prices ReadPrices(const Row& row, BarRecord& bar, float& open) {
    const BarLayout& layout = row.layout;
    const int* columns = layout.prices;
    const int priceCount = layout.priceCount;
    float values[4];
    PriceCell status[4];
    int missing = 0, firstProblem = -1;
    for (int k = 0; k < priceCount; ++k) {
        const int column = columns[k];
        if (column >= row.count) {
            row.Fail(column, MissingPriceMessage(row.count));
            return Prices::kFault;
        }
        status[k] = ReadPriceCell(row.cells[column], layout.decimalComma, values[k]);
        if (status[k] == PriceCell::kMissing) ++missing;
        if (status[k] != PriceCell::kNumber && firstProblem < 0) firstProblem = k;
    }
    if (missing == priceCount) return Prices::kAllMissing;
    if (firstProblem >= 0) {
        const int column = columns[firstProblem];
        const std::string_view cell = row.cells[column];
        if (status[firstProblem] == PriceCell::kBad)
            row.Fail(column, "'" + std::string(cell) + "' is not a number" +
                                 BadNumberAdvice(cell, layout.decimalComma));
        else
            row.Fail(column,
                     (cell.empty() ? std::string("empty cell") : "'" + std::string(cell) + "' (no price)") +
                         " while the row has other prices; fill it in or delete the row");
        return Prices::kFault;
    }
    std::memset(&bar, 0, sizeof bar);
    open = 0;
    for (int k = 0; k < priceCount; ++k) {
        const int column = columns[k];
        if (column == layout.open)
            open = values[k];
        else if (column == layout.high)
            bar.high = values[k];
        else if (column == layout.low)
            bar.low = values[k];
        else
            bar.close = values[k];
    }
    return Prices::kRead;
}

// The bar's label appended to the chunk's, with its time key: the date
// cell, and the time of day after a space when a column of its own holds it.
bool AppendLabel(const Row& row) {
    const BarLayout& layout = row.layout;
    BarChunk& chunk = row.chunk;
    if (layout.label >= row.count || row.cells[layout.label].empty())
        return row.Fail(layout.label, "empty cell; every bar needs its date or time");
    const std::string_view date = row.cells[layout.label];
    const std::size_t begin = chunk.labelText.size();
    chunk.labelText.append(date);
    if (layout.labelTime >= 0) {
        if (layout.labelTime >= row.count || row.cells[layout.labelTime].empty())
            return row.Fail(layout.labelTime, "empty cell; every bar needs its time of day");
        const std::string_view timeOfDay = row.cells[layout.labelTime];
        if (chunk.keys.empty())
            chunk.firstTimeOfDay.assign(timeOfDay);
        else if (timeOfDay != chunk.firstTimeOfDay)
            chunk.timesOfDayVary = true;
        chunk.labelText += ' ';
        chunk.labelText.append(timeOfDay);
    }
    const std::string_view label = std::string_view(chunk.labelText).substr(begin);
    auto key = ParseDateLabel(label, layout.dayMonth == DayMonthOrder::kDayFirst);
    if (layout.dayMonth == DayMonthOrder::kFromData && (!key || key->orderMatters)) {
        // Both readings of a/b/yyyy; the reader picks one once a day above
        // 12 shows which.
        const auto dayFirst = ParseDateLabel(label, true);
        constexpr double kNoSuchDay = std::numeric_limits<double>::quiet_NaN();
        if (dayFirst && dayFirst->orderMatters) {
            chunk.dayFirstKeys.emplace_back(static_cast<std::uint32_t>(chunk.keys.size()), dayFirst->key);
            if (!key) {
                key = dayFirst;
                key->key = kNoSuchDay;
            }
        } else if (key) {
            chunk.dayFirstKeys.emplace_back(static_cast<std::uint32_t>(chunk.keys.size()), kNoSuchDay);
        }
    }
    if (!key && layout.dayMonth != DayMonthOrder::kFromData) {
        const auto other = ParseDateLabel(label, layout.dayMonth != DayMonthOrder::kDayFirst);
        if (other && other->orderMatters) return row.Fail(layout.label, OtherOrderMessage(layout, label));
    }
    if (!key) {
        if (layout.labelTime >= 0 && ParseDateLabel(date))
            return row.Fail(layout.labelTime, "'" + std::string(row.cells[layout.labelTime]) +
                                                  "' is not a time of day (e.g. 09:30, 09:30:15 or 093015)");
        if (LooksLikeCalendarDate(date))
            return row.Fail(layout.label, "'" + std::string(date) +
                                              "' is not a day of the calendar (check the day and the month)");
        return row.Fail(layout.label, "'" + std::string(date) +
                                          "' is not a date or time (e.g. 2004-08-19, 2004-08-19 09:30, "
                                          "2004-08-19T09:30:00Z, 19.08.2004 or Unix seconds)");
    }
    chunk.labelEnd.push_back(static_cast<std::uint32_t>(chunk.labelText.size()));
    chunk.keys.push_back(key->key);
    chunk.hasDate.push_back(key->hasDate);
    return true;
}

// One data row: prices, label, then the checks of a suspect bar, which
// keep it; false when it holds a fault (then chunk.error is set).
bool ParseRow(const BarLayout& layout, const std::string_view* cells, int count, long line, BarChunk& chunk) {
    if (count == 1 && cells[0].empty()) return true;  // a blank line
    if (chunk.firstRowLine == 0) chunk.firstRowLine = line;
    const Row row{layout, cells, count, line, chunk};
    if (chunk.footerLine > 0) {  // a line after the footer: it was none
        chunk.errorLine = chunk.footerLine;
        chunk.error = std::move(chunk.footerError);
        chunk.footerLine = 0;
        return false;
    }
    if (count <= layout.prices[0]) {  // no price cell at all
        row.Fail(layout.prices[0], MissingPriceMessage(count));
        chunk.footerLine = std::exchange(chunk.errorLine, 0);
        chunk.footerError = std::move(chunk.error);
        chunk.error.clear();
        return true;
    }
    BarRecord bar;
    float open;
    switch (ReadPrices(row, bar, open)) {
    case Prices::kFault:
        return false;
    case Prices::kAllMissing:
        chunk.suspects.Note(kSkippedRow, line);
        return true;
    case Prices::kRead:
        break;
    }
    if (layout.label >= 0 && !AppendLabel(row)) return false;
    CheckBar(bar, layout.open >= 0 ? &open : nullptr, layout.high >= 0, line, chunk.suspects);
    chunk.records.push_back(bar);
    if (layout.open >= 0) chunk.open.push_back(open);
    chunk.lines.push_back(line);
    return true;
}

void ReserveFor(BarChunk& chunk, std::size_t bytes) {
    const std::size_t bars = bytes / 24 + 16;  // no bar line is shorter
    chunk.records.reserve(bars);
    chunk.lines.reserve(bars);
}

}  // namespace

void BarChunk::Clear() {
    records.clear();
    open.clear();
    labelText.clear();
    labelEnd.clear();
    keys.clear();
    hasDate.clear();
    firstTimeOfDay.clear();
    timesOfDayVary = false;
    dayFirstKeys.clear();
    lines.clear();
    linesSeen = 0;
    errorLine = 0;
    error.clear();
    firstRowLine = 0;
    footerLine = 0;
    footerError.clear();
    suspects = SuspectCounts();
}

void ParsePlainChunk(const BarLayout& layout, std::string_view text, BarChunk& chunk) {
    ReserveFor(chunk, text.size());
    // Two cells at least, so that a line of one empty cell is a blank line
    // and ",200" (an empty first cell, more after it) is not.
    std::vector<std::string_view> cells(static_cast<std::size_t>(std::max(layout.cellsNeeded, 2)));
    const int wanted = static_cast<int>(cells.size());
    const char* p = text.data();
    const char* end = p + text.size();
    long line = 0;
    while (p < end) {
        const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        const char* lineEnd = hit ? static_cast<const char*>(hit) : end;
        const std::string_view row(p, static_cast<std::size_t>(lineEnd - p));
        ++line;
        p = hit ? lineEnd + 1 : end;
        // Fewer cells than wanted means the line has exactly that many.
        const int count = SplitPlainCells(row, layout.separator, cells.data(), wanted);
        if (!ParseRow(layout, cells.data(), count, line, chunk)) break;
    }
    chunk.linesSeen = line;
}

std::size_t ParseQuotedChunk(const BarLayout& layout, std::string_view text, bool atEnd, BarChunk& chunk) {
    ReserveFor(chunk, text.size());
    QuotedRecord record;
    std::size_t pos = 0;
    long line = 0;
    while (pos < text.size()) {
        // An open record comes again with more text; the lines before it count.
        if (!NextQuotedRecord(text, pos, layout.separator, atEnd, record)) break;
        const long recordLine = line + 1;
        line += record.lines > 0 ? record.lines : 1;
        if (record.badQuoteCell >= 0) {
            chunk.errorLine = recordLine;
            chunk.error =
                (record.badQuoteCell < static_cast<int>(layout.names.size())
                     ? layout.Column(record.badQuoteCell)
                     : "cell " + std::to_string(record.badQuoteCell + 1)) +
                ": text after the closing quote (a quote inside a quoted cell is written twice: \"\")";
            break;
        }
        if (!ParseRow(layout, record.cells.data(), static_cast<int>(record.cells.size()), recordLine, chunk))
            break;
    }
    chunk.linesSeen = line;
    return pos;
}

}  // namespace rarere::tool

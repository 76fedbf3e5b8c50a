// Splitting CSV records into cells. Two ways to the same cells: a fast one
// for text without any quote character, where every line end ends a record,
// and the full RFC 4180 one (quoted cells holding separators, doubled
// quotes and line breaks). Both trim spaces and tabs around a cell (tabs
// only where they do not separate cells) and a carriage return at the
// record's end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rarere::tool {

// The first `maxCells` cells of one line without quotes; returns how many
// it found (fewer when the line has fewer).
int SplitPlainCells(std::string_view line, char separator, std::string_view* cells, int maxCells);

// One record from `text` at `pos` with RFC 4180 quoting. Unquoted cells are
// views into `text`, quoted ones into `scratch` (cleared first). Returns
// false when the record is not complete in `text` (a quoted cell or the
// line still open at its end) and `atEnd` is false; at the end of input an
// open record is taken as it stands. `lines` counts the line ends passed.
// `badQuoteCell` is the first cell whose closing quote is followed by
// something other than a separator or the line end.
struct QuotedRecord {
    std::vector<std::string_view> cells;
    std::string scratch;
    int badQuoteCell = -1;  // a closing quote followed by more text
    long lines = 0;
};
bool NextQuotedRecord(std::string_view text, std::size_t& pos, char separator, bool atEnd,
                      QuotedRecord& record);

// Spaces and tabs (and a carriage return) off both ends.
std::string_view TrimCell(std::string_view cell);

}  // namespace rarere::tool

#include "bars/csv_cells.h"

#include <cstring>

namespace rarere::tool {

std::string_view TrimCell(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

int SplitPlainCells(std::string_view line, char separator, std::string_view* cells, int maxCells) {
    // Cells are short: a plain loop beats a library search call per cell.
    const char* p = line.data();
    const char* const end = p + line.size();
    int count = 0;
    while (count < maxCells) {
        const char* cellEnd = p;
        while (cellEnd != end && *cellEnd != separator) ++cellEnd;
        cells[count++] = TrimCell(std::string_view(p, static_cast<std::size_t>(cellEnd - p)));
        if (cellEnd == end) break;
        p = cellEnd + 1;
    }
    return count;
}

bool NextQuotedRecord(std::string_view text, std::size_t& pos, char separator, bool atEnd,
                      QuotedRecord& record) {
    record.cells.clear();
    record.scratch.clear();
    record.badQuoteCell = -1;
    record.lines = 0;
    // Quoted cells are unescaped into `scratch`, which must not move while
    // views into it are taken: reserve the most the record can need.
    std::size_t lineEnd = pos;
    {
        bool quoted = false;
        for (; lineEnd < text.size(); ++lineEnd) {
            const char c = text[lineEnd];
            if (c == '"')
                quoted = !quoted;
            else if (c == '\n' && !quoted)
                break;
        }
        if (lineEnd == text.size() && !atEnd) return false;
    }
    record.scratch.reserve(lineEnd - pos);
    // Blanks around a quoted cell are skipped, but a tab that separates
    // cells is no blank: skipping it would merge an empty cell away.
    const auto blank = [separator](char c) { return c == ' ' || (c == '\t' && separator != '\t'); };
    std::size_t i = pos;
    for (;;) {
        while (i < lineEnd && blank(text[i])) ++i;
        if (i < lineEnd && text[i] == '"') {
            const std::size_t start = record.scratch.size();
            ++i;
            for (; i < lineEnd; ++i) {
                if (text[i] == '"') {
                    if (i + 1 < lineEnd && text[i + 1] == '"') {
                        record.scratch += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (text[i] == '\n') ++record.lines;
                record.scratch += text[i];
            }
            record.cells.emplace_back(record.scratch.data() + start, record.scratch.size() - start);
            while (i < lineEnd && (blank(text[i]) || text[i] == '\r')) ++i;
            if (i < lineEnd && text[i] != separator) {
                if (record.badQuoteCell < 0) record.badQuoteCell = static_cast<int>(record.cells.size()) - 1;
                while (i < lineEnd && text[i] != separator) ++i;
            }
        } else {
            const std::size_t start = i;
            while (i < lineEnd && text[i] != separator) ++i;
            record.cells.push_back(TrimCell(text.substr(start, i - start)));
        }
        if (i >= lineEnd) break;
        ++i;  // the separator
    }
    pos = lineEnd < text.size() ? lineEnd + 1 : lineEnd;
    if (lineEnd < text.size()) ++record.lines;
    return true;
}

}  // namespace rarere::tool

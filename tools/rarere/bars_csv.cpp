/*
 * Turns CSV text into per-column price vectors, oldest bar first, and repacks them as host
 * records. ReadBars loads the file and hands its text to ParseBars, which takes the first
 * non-blank line as the header, derives a Layout from it and reads each later line through that
 * Layout. Ordering by date comes last, because the direction is known only once the labels are in.
 * Faults found on the way go through Fail, which throws, so a caller never receives partial bars.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#include "bars.h"
#include "date_label.h"
#include "number_format.h"
#include "tool_error.h"

namespace rarere::tool {
namespace {

// Strips outer blanks first and then one pair of quotes, so blanks inside the quotes survive.
// Dropping '\r' here is what lets files with CRLF line ends work, as lines are cut at '\n' only.
// The result is a view into the caller's text.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return s;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    // std::tolower is undefined for negative values other than EOF, which a plain char can hold,
    // hence the cast to unsigned char.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Yields one cell more than there are separators and keeps empty ones, so positions match the
// header: "1,,3," gives "1", "", "3" and "".
std::vector<std::string_view> SplitCells(std::string_view line, char separator) {
    std::vector<std::string_view> cells;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = line.find(separator, start);
        cells.push_back(Trim(line.substr(start, end == std::string_view::npos ? end : end - start)));
        if (end == std::string_view::npos) return cells;
        start = end + 1;
    }
}

// The separator is whichever of tab, semicolon and comma the header uses most.
char DetectSeparator(std::string_view header) {
    char best = ',';
    long bestCount = 0;
    for (char c : {',', ';', '\t'}) {
        long count = std::count(header.begin(), header.end(), c);
        // Strictly greater, so a tie goes to the earlier candidate and a header with no separator
        // falls back to comma. "date;high;low;close" has three semicolons and no commas, so
        // semicolon wins.
        if (count > bestCount) best = c, bestCount = count;
    }
    return best;
}

// Column positions by role, with -1 for a column the header lacks. The names keep the header's own
// spelling for use in error messages.
struct Layout {
    char separator = ',';
    int label = -1, open = -1, high = -1, low = -1, close = -1;
    std::vector<std::string> names;
};

[[noreturn]] void Fail(const std::string& path, long line, const std::string& what) {
    std::ostringstream message;
    message << path;
    if (line > 0) message << ": line " << line;
    message << ": " << what;
    throw ToolError(message.str());
}

Layout ReadHeader(const std::string& path, std::string_view header) {
    Layout layout;
    layout.separator = DetectSeparator(header);
    auto cells = SplitCells(header, layout.separator);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        std::string name = Lower(cells[i]);
        layout.names.emplace_back(cells[i]);
        // Only the first of date and time becomes the label. With "Date,Time,High,Low,Close" label
        // is 0, Time matches no slot and is ignored, and high is 2; a second "high", by contrast,
        // reaches the duplicate check.
        int* slot = name == "open"    ? &layout.open
                    : name == "high"  ? &layout.high
                    : name == "low"   ? &layout.low
                    : name == "close" ? &layout.close
                    : (name == "date" || name == "time") && layout.label < 0 ? &layout.label
                                                                            : nullptr;
        if (slot == nullptr) continue;
        if (*slot >= 0) Fail(path, 1, "column '" + name + "' appears twice");
        *slot = static_cast<int>(i);
    }
    std::string missing;
    // Gathers all absent columns before failing, so one message can say "high, close".
    for (auto [index, name] : {std::pair{layout.high, "high"}, {layout.low, "low"}, {layout.close, "close"}})
        if (index < 0) missing += missing.empty() ? name : std::string(", ") + name;
    if (!missing.empty())
        Fail(path, 1, "missing column " + missing + " (the header must name high, low and close)");
    return layout;
}

// The column must be a valid index into layout.names, so callers ask for open only when the header
// has it.
float ReadPrice(const std::string& path, long line, const Layout& layout, int column,
                const std::vector<std::string_view>& cells) {
    const std::string& name = layout.names[column];
    if (column >= static_cast<int>(cells.size()))
        Fail(path, line, "column '" + name + "': missing (the line has " +
                             std::to_string(cells.size()) + " cells)");
    std::string_view cell = cells[column];
    if (cell.empty()) Fail(path, line, "column '" + name + "': empty cell");
    auto value = ParseFloat(cell);
    // NaN and infinities are refused even if they parse, so stored prices are always finite.
    if (!value || !std::isfinite(*value))
        Fail(path, line, "column '" + name + "': '" + std::string(cell) + "' is not a number");
    return *value;
}

// Puts the bars oldest-first: ascending labels stay, descending ones are
// turned around, anything else is refused.
void OrderByLabel(const std::string& path, Bars& bars, const std::vector<long>& lines) {
    const int n = bars.Count();
    // Without labels, or with a single bar, there is no direction to determine and file order
    // stands.
    if (bars.labelName.empty() || n < 2) return;
    std::vector<DateLabel> keys;
    keys.reserve(n);
    for (int i = 0; i < n; ++i) {
        auto key = ParseDateLabel(bars.labels[i]);
        // The first label fixes the kind, and each later one must agree on hasDate, as the keys of
        // the two kinds are not comparable. The i > 0 test also keeps keys[0] from being read
        // while keys is empty.
        if (!key || (i > 0 && key->hasDate != keys[0].hasDate))
            Fail(path, lines[i], "column '" + bars.labelName + "': '" + bars.labels[i] +
                                     "' is not a " + (keys.empty() || keys[0].hasDate ? "date" : "number") +
                                     " like the others (e.g. 2004-08-19, 2004-08-19 09:30)");
        keys.push_back(*key);
    }
    // The first pair sets the direction for the whole file. Two equal labels count as descending
    // here and then fail the strict comparison at i = 1, so duplicates are refused either way.
    const bool ascending = keys[1].key > keys[0].key;
    for (int i = 1; i < n; ++i) {
        const bool step = ascending ? keys[i].key > keys[i - 1].key : keys[i].key < keys[i - 1].key;
        if (!step)
            Fail(path, lines[i], "column '" + bars.labelName + "': '" + bars.labels[i] + "' after '" +
                                     bars.labels[i - 1] + "' (line " + std::to_string(lines[i - 1]) +
                                     "): dates must be strictly " +
                                     (ascending ? "ascending" : "descending") + " throughout the file");
    }
    if (ascending) return;
    std::reverse(bars.labels.begin(), bars.labels.end());
    // Every column must turn together with the labels, or prices would belong to the wrong dates.
    // An absent open column is empty, and reversing it does nothing.
    for (auto* column : {&bars.open, &bars.high, &bars.low, &bars.close})
        std::reverse(column->begin(), column->end());
}

}  // namespace

// With labels present, bar must lie in 0 to Count() - 1.
std::string Bars::Label(int bar) const {
    return labelName.empty() ? std::to_string(bar) : labels[bar];
}

Bars ParseBars(const std::string& path, std::string_view text) {
    // A UTF-8 byte order mark would otherwise stick to the first header name and keep it from
    // being recognised.
    if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) text.remove_prefix(3);
    Bars bars;
    bars.path = path;
    std::vector<long> lines;
    Layout layout;
    bool haveHeader = false;
    long lineNumber = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // The last line may lack a newline; substr then takes everything that remains.
        std::string_view line = text.substr(pos, end == std::string_view::npos ? end : end - pos);
        pos = end == std::string_view::npos ? text.size() : end + 1;
        ++lineNumber;
        // Blank lines are skipped after being counted, so reported numbers still match the file.
        if (Trim(line).empty()) continue;
        if (!haveHeader) {
            layout = ReadHeader(path, line);
            haveHeader = true;
            bars.hasOpen = layout.open >= 0;
            if (layout.label >= 0) bars.labelName = layout.names[layout.label];
            continue;
        }
        auto cells = SplitCells(line, layout.separator);
        bars.high.push_back(ReadPrice(path, lineNumber, layout, layout.high, cells));
        bars.low.push_back(ReadPrice(path, lineNumber, layout, layout.low, cells));
        bars.close.push_back(ReadPrice(path, lineNumber, layout, layout.close, cells));
        if (bars.hasOpen) bars.open.push_back(ReadPrice(path, lineNumber, layout, layout.open, cells));
        if (layout.label >= 0) {
            if (layout.label >= static_cast<int>(cells.size()) || cells[layout.label].empty())
                Fail(path, lineNumber, "column '" + bars.labelName + "': empty cell");
            bars.labels.emplace_back(cells[layout.label]);
        }
        // Blank lines break the link between bar index and line number, so the line of each bar is
        // kept for the ordering errors.
        lines.push_back(lineNumber);
    }
    if (!haveHeader) Fail(path, 0, "the file is empty (expected a header row naming high, low and close)");
    if (bars.Count() == 0) Fail(path, 0, "no bars after the header row");
    OrderByLabel(path, bars, lines);
    return bars;
}

Bars ReadBars(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(path, 0, std::string("cannot open: ") + std::strerror(errno));
    std::ostringstream content;
    // Inserting an empty file leaves the content empty, and ParseBars then reports the missing
    // header.
    content << in.rdbuf();
    if (in.bad()) Fail(path, 0, "read error");
    return ParseBars(path, content.str());
}

std::vector<BarRecord> HostBars(const Bars& bars) {
    std::vector<BarRecord> records(bars.Count());
    for (int i = 0; i < bars.Count(); ++i) {
        std::memset(&records[i], 0, sizeof(BarRecord));
        records[i].high = bars.high[i];
        records[i].low = bars.low[i];
        records[i].close = bars.close[i];
    }
    return records;
}

// Names match in any case. The pointer refers into bars and is valid only while that object lives.
// Null means an unknown name, which differs from a known but absent open column.
const std::vector<float>* BarColumn(const Bars& bars, const std::string& name) {
    std::string lower = Lower(name);
    if (lower == "close") return &bars.close;
    if (lower == "high") return &bars.high;
    if (lower == "low") return &bars.low;
    if (lower == "open") {
        if (!bars.hasOpen) throw ToolError(bars.path + ": no column 'open' to pass as a series");
        return &bars.open;
    }
    return nullptr;
}

}  // namespace rarere::tool

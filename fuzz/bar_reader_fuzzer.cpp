// libFuzzer target: bytes as a bar file, read by ReadBarStream, the reader
// behind `rarere call`, `engine` and `scan`, once as the tool reads a small
// file (one block, one stretch) and once cut into tiny blocks parsed in
// several stretches. Beyond what AddressSanitizer and
// UndefinedBehaviorSanitizer catch, it checks:
//   - the only exception is ToolError, whose message names the file;
//   - both reads give the same outcome: the same message, or the same bars
//     (records byte for byte, opens, labels, label name, warnings), and so
//     does ParseBars on the bytes in memory;
//   - a file without quote characters reads as the same file with every
//     cell quoted, though the two take different paths through the reader
//     (both as text: UTF-16 converted, carriage returns alone as '\n');
//   - every line a message or a warning names is a line of that text;
//   - the bars hold together: at least one, a label per bar when the file
//     has a time column, an open per bar when it has an open column.
//
// Input: three bytes, then the file. Byte 0: bit 0 --decimal-comma, bits
// 1-2 the most stretches less one, bits 3-7 the smallest stretch in bytes
// less one. Byte 1: the block size in bytes less one. Byte 2: the bytes of
// data the decimal mark is judged on, less one, in both reads (the header
// waits for them, so the default 64 KiB would leave a small file uncut).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bars/bar_columns.h"
#include "bars/bars.h"
#include "bars/csv_cells.h"
#include "bars/text_source.h"
#include "support/tool_error.h"

namespace {

using rarere::tool::Bars;
using rarere::tool::ReadOptions;

struct Outcome {
    std::optional<Bars> bars;
    std::string error;
};

[[noreturn]] void Broken(const char* what, const std::string& a, const std::string& b) {
    std::fprintf(stderr, "rarere fuzz: %s\n  first:  %s\n  second: %s\n", what, a.c_str(), b.c_str());
    std::abort();
}

template <typename Read>
Outcome Run(Read read) {
    Outcome outcome;
    try {
        outcome.bars.emplace(read());
    } catch (const rarere::tool::ToolError& e) {
        outcome.error = e.what();
        if (outcome.error.rfind("bars.csv", 0) != 0)
            Broken("a message without the file's name", outcome.error, "");
    }
    return outcome;
}

Outcome ReadStream(const std::uint8_t* data, std::size_t size, std::uint64_t sizeHint,
                   const ReadOptions& options) {
    // fmemopen needs a buffer even for no bytes.
    static char empty = 0;
    void* bytes = size > 0 ? const_cast<std::uint8_t*>(data) : static_cast<void*>(&empty);
    std::FILE* file = fmemopen(bytes, size, "rb");
    if (file == nullptr) std::abort();
    Outcome outcome = Run([&] { return rarere::tool::ReadBarStream(file, "bars.csv", sizeHint, options); });
    std::fclose(file);
    return outcome;
}

std::string Describe(const Bars& bars) {
    std::string text = "'" + bars.labelName + "' " + std::to_string(bars.Count()) + " bars;";
    for (const std::string& warning : bars.warnings) text += " " + warning;
    return text;
}

template <typename T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

void CheckSame(const char* what, const Outcome& a, const Outcome& b) {
    if (a.bars.has_value() != b.bars.has_value() || a.error != b.error)
        Broken(what, a.bars ? Describe(*a.bars) : a.error, b.bars ? Describe(*b.bars) : b.error);
    if (!a.bars) return;
    const Bars &x = *a.bars, &y = *b.bars;
    bool same = x.labelName == y.labelName && x.hasOpen == y.hasOpen && x.hasHighLow == y.hasHighLow &&
                x.warnings == y.warnings && SameBytes(x.records, y.records) && SameBytes(x.open, y.open) &&
                x.labels.size() == y.labels.size();
    for (std::size_t i = 0; same && i < x.labels.size(); ++i) same = x.labels.View(i) == y.labels.View(i);
    if (!same) Broken(what, Describe(x), Describe(y));
}

void CheckWhole(const Bars& bars) {
    const std::size_t n = bars.records.size();
    if (n == 0) Broken("no bars without a message", Describe(bars), "");
    if (!bars.labelName.empty() && bars.labels.size() != n) Broken("a label missing", Describe(bars), "");
    if (bars.hasOpen != (bars.open.size() == n) || (!bars.hasOpen && !bars.open.empty()))
        Broken("an open missing", Describe(bars), "");
}

// The line a message is placed at ("bars.csv: line N: ...") and every line
// the warnings name (they quote no cell) must be lines of the file.
void CheckLinesNamed(const Outcome& outcome, std::string_view text) {
    const long lines = static_cast<long>(std::count(text.begin(), text.end(), '\n')) + 1;
    const auto check = [lines](const std::string& message, std::size_t at) {
        if (std::strtol(message.c_str() + at, nullptr, 10) > lines)
            Broken("a line beyond the file named", message, std::to_string(lines) + " lines");
    };
    const std::string place = "bars.csv: line ";
    if (!outcome.bars && outcome.error.rfind(place, 0) == 0) check(outcome.error, place.size());
    if (!outcome.bars) return;
    for (const std::string& warning : outcome.bars->warnings)
        for (std::size_t at = warning.find("line "); at != std::string::npos;
             at = warning.find("line ", at + 1))
            check(warning, at + 5);
}

// `text` (without quote characters) with every cell trimmed as the plain
// reader trims it and put between quotes, split by the header's separator;
// the blank lines before the header stay as they are.
std::string QuoteEveryCell(std::string_view text) {
    std::string out;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        out.append(text.substr(0, 3));
        text.remove_prefix(3);
    }
    char separator = ',';
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view line = rarere::tool::TrimCell(text.substr(pos, end - pos));
        if (!line.empty()) {
            separator = rarere::tool::DetectSeparator(line);
            break;
        }
        pos = end + 1;
    }
    out.append(text.substr(0, std::min(pos, text.size())));
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        for (std::size_t cell = pos;;) {
            const std::size_t cellEnd = std::min(text.find(separator, cell), end);
            out += '"';
            out.append(rarere::tool::TrimCell(text.substr(cell, cellEnd - cell)));
            out += '"';
            if (cellEnd == end) break;
            out += separator;
            cell = cellEnd + 1;
        }
        if (end < text.size()) out += '\n';
        pos = end + 1;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    ReadOptions plain;
    plain.decimalComma = data[0] & 1;
    plain.shape.decimalSampleBytes = 1 + std::size_t{data[2]};
    ReadOptions cut = plain;
    cut.shape.stretches = 1 + (data[0] >> 1 & 3);
    cut.shape.minStretchBytes = 1 + (data[0] >> 3);
    cut.shape.blockBytes = 1 + std::size_t{data[1]};
    data += 3;
    size -= 3;

    const Outcome whole = ReadStream(data, size, size, plain);
    if (whole.bars) CheckWhole(*whole.bars);
    CheckSame("one block, then small blocks in stretches", whole, ReadStream(data, size, 0, cut));
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckSame("a stream, then in memory", whole,
              Run([&] { return rarere::tool::ParseBars("bars.csv", bytes, plain); }));
    std::string storage;
    std::string_view text = rarere::tool::DecodedText(bytes, storage);
    CheckLinesNamed(whole, text);
    // A trailing Ctrl-Z is no cell to quote.
    while (!text.empty() && text.back() == '\x1A') text.remove_suffix(1);
    if (text.find('"') == std::string_view::npos) {
        // Quotes lengthen the text: both judge the decimal mark on all of it.
        ReadOptions all = plain;
        all.shape.decimalSampleBytes = rarere::tool::ReadShape{}.decimalSampleBytes;
        // The text is read as it stands behind a UTF-8 byte order mark,
        // though it may begin with bytes that would mark UTF-16.
        const std::string bom = "\xEF\xBB\xBF";
        const std::string plainText = bom + std::string(text), quoted = bom + QuoteEveryCell(text);
        CheckSame("plain cells, then every cell quoted",
                  Run([&] { return rarere::tool::ParseBars("bars.csv", plainText, all); }),
                  Run([&] { return rarere::tool::ParseBars("bars.csv", quoted, all); }));
    }
    return 0;
}

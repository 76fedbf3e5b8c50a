// A security's bars as read from a bar file, oldest first: high, low and
// close straight in the host's 32-byte records, the open beside them, and
// the time labels as text in one arena.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bars/date_label.h"
#include "module/bar_record.h"

namespace rarere::tool {

// Bar labels: the text of each bar's time cell, back to back in one string.
// While every label has the same length (the usual case) that length finds
// them; otherwise offsets, 32-bit within groups of 65,536 bars, each group
// with a 64-bit base, so that a bar costs its text and four bytes.
struct LabelList {
    static constexpr int kGroupBits = 16;
    std::string text;
    std::size_t count = 0;
    std::size_t width = 0;             // of every label while `start` is empty
    std::vector<std::uint32_t> start;  // per bar, from its group's base
    std::vector<std::uint64_t> groupBase;

    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    std::string_view View(std::size_t bar) const;
    std::string operator[](std::size_t bar) const { return std::string(View(bar)); }
    std::string front() const { return (*this)[0]; }
    std::string back() const { return (*this)[size() - 1]; }
    void Append(std::string_view label);
    // `n` labels back to back in `text`, `ends[k]` the end of label k.
    void AppendAll(std::string_view text, const std::uint32_t* ends, std::size_t n);
    void Reserve(std::size_t bars, std::size_t bytes);

private:
    void PushStart();
    void UseOffsets();
};

struct Bars {
    std::string path;
    std::string labelName;  // the time column's header; empty: none
    LabelList labels;       // one per bar when labelName is set
    bool hasOpen = false;
    bool hasHighLow = true;          // false: a file of closes only
    bool dayFirst = false;           // labels a/b/yyyy are day/month/year
    std::vector<BarRecord> records;  // the host layout; unread bytes zero
    std::vector<float> open;
    std::vector<std::string> warnings;  // suspect bars and skipped rows, to show the user

    // Plain values only, so the defaulted moves take every field; copies,
    // which no caller needs, are refused as the costly mistake they are.
    Bars() = default;
    Bars(Bars&&) noexcept = default;
    Bars& operator=(Bars&&) noexcept = default;
    Bars(const Bars&) = delete;
    Bars& operator=(const Bars&) = delete;

    int Count() const { return static_cast<int>(records.size()); }
    float High(std::size_t bar) const { return records[bar].high; }
    float Low(std::size_t bar) const { return records[bar].low; }
    float Close(std::size_t bar) const { return records[bar].close; }
    // The bar's label, or its index when the file has no time column.
    std::string Label(int bar) const;
};

// How the reader cuts its input: blocks read one after another, each parsed
// in stretches side by side. The defaults serve files of any size; small
// ones let a test or a fuzzer reach every seam with a few bytes, and the
// bars and messages are the same whatever the cut.
struct ReadShape {
    std::size_t blockBytes = std::size_t{32} << 20;
    std::size_t minStretchBytes = std::size_t{256} << 10;
    int stretches = 0;  // at most; 0: the usable cores
    // The data after the header that tells a decimal comma from a decimal
    // point; the header waits for all of it (or the end of the input).
    std::size_t decimalSampleBytes = std::size_t{64} << 10;
};

struct ReadOptions {
    bool decimalComma = false;                          // force "104,06" as 104.06
    DayMonthOrder dayMonth = DayMonthOrder::kFromData;  // dates a/b/yyyy
    // Called from the reading thread after each block with the bytes read.
    std::function<void(std::uint64_t)> bytesRead;
    ReadShape shape;
};

// Reads a bar file ("-": stdin) with a header row. Columns are found by
// name in any order and case: close is required, high and low unless the
// caller reads closes only, open and a time column (date, time, datetime,
// timestamp) optional, others ignored. Separator: comma, semicolon or tab;
// RFC 4180 quoting; UTF-8 or UTF-16 with its byte order mark; line ends
// "\n", "\r\n" or "\r"; a trailing Ctrl-Z ignored. Dates a/b/yyyy are read
// in the order that a day above 12 shows (or the one given), and refused
// when none does. A last line without price cells (a footer) is skipped
// with a warning. A file written newest-first is turned around. Throws
// ToolError naming the file, line and column of the first fault; suspect
// bars are kept and reported on stderr, once per kind.
Bars ReadBars(const std::string& path, const ReadOptions& options = {});

// The same from an open file, read to its end; `name` names it in messages
// and `sizeHint` (0: unknown) sizes the arrays.
Bars ReadBarStream(std::FILE* file, const std::string& name, std::uint64_t sizeHint,
                   const ReadOptions& options = {});

// The same, from text already in memory (`path` only names it in messages).
Bars ParseBars(const std::string& path, std::string_view text, const ReadOptions& options = {});

// The warnings on stderr, one "rarere: warning: ..." line each.
void ShowWarnings(const Bars& bars);

// Throws ToolError when the file has no high and low columns; `what` says
// who needs them ("the engine", "--arg1 high").
void RequireHighLow(const Bars& bars, const std::string& what);

// A bar column by name (close, high, low, open) as floats, or false when
// `name` names none. Throws ToolError for a column the file lacks.
bool CopyBarColumn(const Bars& bars, const std::string& name, std::vector<float>& out);

}  // namespace rarere::tool

// One stretch of a bar file's data lines parsed on its own, so that
// stretches can be parsed side by side: the bars, their labels and time
// keys, line numbers counted from the stretch's start, and the first
// fault, where parsing stopped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bars/bar_checks.h"
#include "bars/bar_columns.h"
#include "module/bar_record.h"

namespace rarere::tool {

struct BarChunk {
    std::vector<BarRecord> records;
    std::vector<float> open;
    std::string labelText;
    std::vector<std::uint32_t> labelEnd;  // per bar, into labelText
    std::vector<double> keys;             // per bar with a label: its time key
    std::vector<unsigned char> hasDate;   // per bar with a label
    // While the order of day and month is to be found from the data: the
    // bars whose dates read a/b/yyyy, with their day-first key; `keys` holds
    // their month-first one. NaN: no such day in that order.
    std::vector<std::pair<std::uint32_t, double>> dayFirstKeys;
    std::string firstTimeOfDay;   // with a separate time column: the first bar's
    bool timesOfDayVary = false;  // ... and whether another bar's differs
    std::vector<long> lines;      // per bar, 1-based in the stretch
    long linesSeen = 0;           // line ends passed
    long errorLine = 0;           // 0: no fault
    std::string error;            // "column ...: ...", without the place
    long firstRowLine = 0;        // the first line that is not blank; 0: none
    // A row without any price cell (a line of text after the bars) with
    // only blank lines after it in the stretch: a footer, if nothing follows
    // in the file; else the fault `footerError` at its line.
    long footerLine = 0;
    std::string footerError;
    SuspectCounts suspects;  // lines 1-based in the stretch

    void Clear();
    std::string_view Label(std::size_t bar) const {
        const std::uint32_t begin = bar == 0 ? 0 : labelEnd[bar - 1];
        return std::string_view(labelText).substr(begin, labelEnd[bar] - begin);
    }
};

// Lines of text without any quote character, each ended by '\n' (the last
// may lack it).
void ParsePlainChunk(const BarLayout& layout, std::string_view text, BarChunk& chunk);

// Text with RFC 4180 quoting, up to the last record complete in it (all of
// it when `atEnd`); returns where the parsed part ends.
std::size_t ParseQuotedChunk(const BarLayout& layout, std::string_view text, bool atEnd, BarChunk& chunk);

}  // namespace rarere::tool

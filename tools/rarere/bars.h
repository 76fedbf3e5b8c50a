// A security's bars as read from a CSV file, oldest first.
#pragma once

#include <string>
#include <vector>

#include "host/call_record.h"

namespace rarere::tool {

struct Bars {
    std::string path;
    std::string labelName;            // "date" or "time" as in the header; empty: none
    std::vector<std::string> labels;  // one per bar when labelName is set
    bool hasOpen = false;
    std::vector<float> open, high, low, close;

    int Count() const { return static_cast<int>(close.size()); }
    // The bar's label, or its index when the file has no date or time column.
    std::string Label(int bar) const;
};

// Reads a CSV file with a header row. Columns are found by name in any
// order and case: high, low and close are required, open, date or time
// optional, others ignored. Separator: comma, semicolon or tab. A file
// written newest-first is turned around. Throws ToolError naming the file,
// line and column of the first fault.
Bars ReadBars(const std::string& path);

// The same, from text already in memory (`path` only names it in errors).
Bars ParseBars(const std::string& path, std::string_view text);

// The bars as the host lays them out: 32-byte records with high, low and
// close at their offsets and the bytes the module never reads zeroed.
std::vector<BarRecord> HostBars(const Bars& bars);

// A bar column by name (close, high, low, open), or null. Throws ToolError
// for "open" when the file has none.
const std::vector<float>* BarColumn(const Bars& bars, const std::string& name);

}  // namespace rarere::tool

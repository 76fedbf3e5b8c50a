/*
 * Condenses an engine pass into text: a bar count with its label range, the bars where P1 changed
 * wrapped into short lines, and the last values in two rows. LastRegimeChange finds the newest
 * change alone, for scan's rows.
 */
#include "summary.h"

#include <algorithm>

#include "number_format.h"

namespace rarere::tool {

int LastRegimeChange(const EngineSeries& series, int barCount) {
    const auto& p1 = series.values[kP1];
    // Walks back from the end and stops once bar - 1 is not valid, so both compared values are
    // valid. P1 of 0, 0, 1, 1 gives 2.
    for (int bar = barCount - 1; bar > 0 && series.Valid(kP1, bar - 1); --bar)
        if (p1[bar] != p1[bar - 1]) return bar;
    return -1;
}

std::string EngineSummary(const Bars& bars, const EngineSeries& series) {
    const int n = bars.Count();
    std::string out = bars.path + ": " + std::to_string(n) + " bars";
    if (!bars.labelName.empty()) out += ", " + bars.labels.front() + " to " + bars.labels.back();
    out += '\n';

    std::vector<int> changes;
    const auto& p1 = series.values[kP1];
    for (int bar = 1; bar < n; ++bar)
        if (series.Valid(kP1, bar - 1) && p1[bar] != p1[bar - 1]) changes.push_back(bar);
    out += "regime changes (P1): " + std::to_string(changes.size());
    if (n > 0 && series.Valid(kP1, n - 1)) out += std::string(", ") + (p1[n - 1] == 1.0f ? "long" : "flat") + " at the last bar";
    out += '\n';
    std::string line;
    for (int bar : changes) {
        std::string item = bars.Label(bar) + (p1[bar] == 1.0f ? " long" : " flat");
        // The 3 is the separator added below, so a line that already has an item stays within 78
        // characters.
        if (!line.empty() && line.size() + item.size() + 3 > 78) {
            out += line + '\n';
            line.clear();
        }
        line += (line.empty() ? "  " : "   ") + item;
    }
    if (!line.empty()) out += line + '\n';

    out += "last bar" + (n > 0 ? " (" + bars.Label(n - 1) + ")" : std::string()) + ":\n";
    auto flush = [&](std::string& row) {
        while (!row.empty() && row.back() == ' ') row.pop_back();
        out += "  " + row + '\n';
        row.clear();
    };
    line.clear();
    for (int column = 0; column < kEngineColumns; ++column) {
        if (column == 6) flush(line);  // lines and bands, then flags and stops
        std::string item = std::string(EngineColumnName(column)) + " ";
        if (n > 0 && series.Valid(column, n - 1)) AppendFloat(item, series.values[column][n - 1]);
        else item += "-";
        // Pads to 15 characters but adds at least one space, so a long number cannot run into the
        // next name.
        item.resize(std::max<std::size_t>(item.size() + 1, 15), ' ');
        line += item;
    }
    flush(line);
    return out;
}

}  // namespace rarere::tool

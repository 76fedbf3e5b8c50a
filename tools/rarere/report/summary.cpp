/*
 * Turns the bars and the engine's series into terminal text and finds the bars where P1 changes
 * value. EngineSummary and RegimeChangeList both take their bar indexes from RegimeChanges,
 * measure the labels with LabelWidth and print through ChangeLine, so one list shares one label
 * column. LastRegimeChange does its own search from the end and builds no list. Nothing is kept
 * between calls, and the series must come from the same bars, since one index reads both.
 */
#include "report/summary.h"

#include <algorithm>

#include "bars/shown_label.h"
#include "support/counted.h"
#include "output/number_format.h"

namespace rarere::tool {
namespace {

constexpr std::size_t kChangesShown = 10;

// An exact comparison: whatever is not 1.0f reads as "flat".
const char* RegimeWord(float p1) { return p1 == 1.0f ? "long" : "flat"; }

// The test for a negative bar comes first because EngineSummary passes -1 when there are no bars;
// the dash then stands for the value.
std::string Value(const EngineSeries& series, int column, int bar) {
    if (bar < 0 || !series.Valid(column, bar)) return "-";
    return FormatFloat(series.values[column][bar]);
}

// Text that fills its column still gets one space: "bands" at width 15 gains ten, while a text of
// 15 characters grows to 16.
std::string Padded(std::string text, std::size_t width) {
    text.resize(std::max(text.size() + 1, width), ' ');
    return text;
}

std::string ChangeLine(const Bars& bars, const EngineSeries& series, int bar, std::size_t labelWidth) {
    return "  " + Padded(ShownLabel(bars, bar), labelWidth + 2) +
           Padded(RegimeWord(series.values[kP1][bar]), 6) + "close " + FormatFloat(bars.Close(bar)) + '\n';
}

std::size_t LabelWidth(const Bars& bars, const std::vector<int>& shown) {
    std::size_t width = 0;
    for (int bar : shown) width = std::max(width, ShownLabel(bars, bar).size());
    return width;
}

}  // namespace

std::vector<int> RegimeChanges(const EngineSeries& series, int barCount) {
    std::vector<int> changes;
    const auto& p1 = series.values[kP1];
    // Both bars compared must be valid: with firstValid 5 the first pair is bars 6 and 5. The max
    // keeps bar - 1 from going below 0.
    for (int bar = std::max(1, series.firstValid[kP1] + 1); bar < barCount; ++bar)
        if (p1[bar] != p1[bar - 1]) changes.push_back(bar);
    return changes;
}

int LastRegimeChange(const EngineSeries& series, int barCount) {
    const auto& p1 = series.values[kP1];
    // Stops once the earlier bar of the pair is not valid, so the first valid bar never counts as
    // a change.
    for (int bar = barCount - 1; bar > 0 && series.Valid(kP1, bar - 1); --bar)
        if (p1[bar] != p1[bar - 1]) return bar;
    return -1;
}

std::string EngineSummary(const Bars& bars, const EngineSeries& series) {
    const int n = bars.Count();
    std::string out = bars.path + ": " + Counted(n, "bar") + " read";
    if (!bars.labelName.empty() && n > 0)
        out += ", " + ShownLabel(bars, 0) + " to " + ShownLabel(bars, n - 1);
    out += '\n';

    const std::vector<int> changes = RegimeChanges(series, n);
    out += "regime changes: " + std::to_string(changes.size());
    if (n > 0 && series.Valid(kP1, n - 1))
        out += std::string(", ") + RegimeWord(series.values[kP1][n - 1]) + " at the last bar";
    out += '\n';
    if (!changes.empty()) {
        // The min keeps the start inside the vector: 23 changes are shown from index 13, while 4
        // changes are all shown and the "all with --changes" line is left out.
        const std::vector<int> shown(changes.end() - std::min(changes.size(), kChangesShown), changes.end());
        out += shown.size() < changes.size()
                   ? "the last " + std::to_string(shown.size()) + " (all with --changes):\n"
                   : std::string();
        const std::size_t width = LabelWidth(bars, shown);
        for (int bar : shown) out += ChangeLine(bars, series, bar, width);
    }

    // Is -1 without bars; the label and close are then skipped and the values below print as
    // dashes.
    const int last = n - 1;
    out +=
        "last bar" +
        (n > 0 ? " " + ShownLabel(bars, last) + ": close " + FormatFloat(bars.Close(last)) : std::string()) +
        '\n';
    struct Pair {
        const char* words;
        int upper, lower;
    };
    static const Pair kPairs[] = {{"trend lines", kHS, kLS},
                                  {"channel lines", kHHS, kLLS},
                                  {"bands", kUS, kDS},
                                  {"stop lines", kUPP, kUDD}};
    for (const Pair& pair : kPairs)
        out += "  " + Padded(pair.words, 15) +
               Padded(std::string(EngineColumnName(pair.upper)) + " " + Value(series, pair.upper, last), 18) +
               EngineColumnName(pair.lower) + " " + Value(series, pair.lower, last) + '\n';
    out += "  " + Padded("flags", 15) + Padded("S1 " + Value(series, kS1, last), 18) +
           Padded("P0 " + Value(series, kP0, last), 10) + "P1 " + Value(series, kP1, last) + '\n';
    return out;
}

std::string RegimeChangeList(const Bars& bars, const EngineSeries& series) {
    const std::vector<int> changes = RegimeChanges(series, bars.Count());
    std::string out = "regime changes: " + std::to_string(changes.size()) + '\n';
    const std::size_t width = LabelWidth(bars, changes);
    for (int bar : changes) out += ChangeLine(bars, series, bar, width);
    return out;
}

}  // namespace rarere::tool

/*
 * Tallies suspect bars by kind and turns the tallies into warnings: CheckBar notes a bar's kinds
 * with its line, Add joins a later tally to an earlier one, and SuspectWarnings writes one line
 * for each kind seen.
 */
#include "bars/bar_checks.h"

#include <cstdio>

namespace rarere::tool {

void SuspectCounts::Add(const SuspectCounts& later, long lineOffset) {
    for (int kind = 0; kind < kSuspectKinds; ++kind) {
        if (later.count[kind] == 0) continue;
        if (count[kind] == 0) firstLine[kind] = later.firstLine[kind] + lineOffset;
        count[kind] += later.count[kind];
    }
}

void CheckBar(const BarRecord& bar, const float* open, bool hasHighLow, long line, SuspectCounts& counts) {
    unsigned kinds = SuspectKinds(bar.high, bar.low, bar.close, hasHighLow);
    // Setting a bit that may already be set counts a bar once, even if its open and low are both
    // negative.
    if (open && *open <= 0) kinds |= 1u << kNotPositive;
    if (kinds == 0) return;
    for (int kind = 0; kind < kSkippedRow; ++kind)
        if (kinds >> kind & 1u) counts.Note(SuspectKind(kind), line);
}

std::vector<std::string> SuspectWarnings(const std::string& path, const SuspectCounts& counts) {
    std::vector<std::string> lines;
    static const char* const kWhat[kSuspectKinds] = {
        "with a zero or negative price (kept: some futures and spreads trade below zero)",
        "with the high below the low (kept as they are)",
        "with the close outside high to low (kept as they are)",
        "skipped: their prices are all missing (null, NaN, N/A, - or empty)",
    };
    // kWhat is indexed by kind, so its texts must follow the enum's order.
    for (int kind = 0; kind < kSuspectKinds; ++kind) {
        if (counts.count[kind] == 0) continue;
        const bool one = counts.count[kind] == 1;
        lines.push_back("warning: " + path + ": " + std::to_string(counts.count[kind]) + " " +
                        (kind == kSkippedRow ? (one ? "row" : "rows") : (one ? "bar" : "bars")) + " " +
                        kWhat[kind] + ", " + (one ? "at" : "the first at") + " line " +
                        std::to_string(counts.firstLine[kind]));
    }
    return lines;
}

}  // namespace rarere::tool

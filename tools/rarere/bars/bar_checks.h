// Bars the tool keeps but tells about: the module takes any float, yet a
// zero or negative price, a high below the low or a close outside the
// bar's range usually mean a fault in the data. Counted per kind with the
// first line, so one warning a kind covers any number of bars.
#pragma once

#include <string>
#include <vector>

#include "module/bar_record.h"

namespace rarere::tool {

enum SuspectKind : int { kNotPositive, kHighBelowLow, kCloseOutside, kSkippedRow, kSuspectKinds };

struct SuspectCounts {
    long count[kSuspectKinds] = {};
    long firstLine[kSuspectKinds] = {};  // 0: none yet

    void Note(SuspectKind kind, long line) {
        if (count[kind]++ == 0) firstLine[kind] = line;
    }
    // Adds `later`'s counts; its lines come after these.
    void Add(const SuspectCounts& later, long lineOffset);
};

// The checks of one bar; `open` is null when the file has none.
void CheckBar(const BarRecord& bar, const float* open, bool hasHighLow, long line, SuspectCounts& counts);

// One line per kind that occurred: "warning: PATH: ...".
std::vector<std::string> SuspectWarnings(const std::string& path, const SuspectCounts& counts);

}  // namespace rarere::tool

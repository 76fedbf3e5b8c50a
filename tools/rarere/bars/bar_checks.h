// Bars the tool keeps but tells about (bars/doubtful_bar.h), counted per
// kind with the first line, so one warning a kind covers any number of bars.
#pragma once

#include <string>
#include <vector>

#include "bars/doubtful_bar.h"
#include "module/bar_record.h"

namespace rarere::tool {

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

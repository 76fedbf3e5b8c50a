// Progress of a long step on stderr: the phase, a bar, the amount done, the
// rate and the time left on one line that is redrawn in place. Drawn only
// while stderr is a terminal and once the command has run for about a
// second, so quick runs, pipes and logs stay clean. Call it from the thread
// that coordinates the work.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace rarere::tool {

struct Progress {
    std::string phase;  // "reading", "engine", "writing", "scan" ...
    std::string unit;   // "B" (shown as kB, MB, GB), "bars", "files" ...
    std::uint64_t total = 0;
    std::uint64_t done = 0;
    std::chrono::steady_clock::time_point start, lastDraw;
    bool enabled = false;  // stderr is a terminal and not --quiet
    bool drawn = false;    // a line is on the screen
    std::size_t drawnWidth = 0;
};

Progress BeginProgress(std::string_view phase, std::uint64_t total, std::string_view unit);
// Cheap to call often: redraws at most ten times a second.
void UpdateProgress(Progress& progress, std::uint64_t done);
// Clears the line, if one was drawn.
void EndProgress(Progress& progress);
// --quiet: no progress at all.
void SetProgressQuiet(bool quiet);

// The line as drawn, for `done` of `total` after `seconds`.
std::string ProgressLine(const Progress& progress, std::uint64_t done, double seconds);

}  // namespace rarere::tool

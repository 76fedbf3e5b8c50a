/*
 * Keeps one status line on stderr, redrawn in place behind a carriage return. BeginProgress
 * decides once whether a Progress may draw at all, so the quiet flag has to be set before it runs.
 * UpdateProgress records the amount and lets Draw through two time gates; Draw formats the text
 * with ProgressLine and remembers its width, which EndProgress needs to blank it.
 */
#include "support/progress.h"

#include <algorithm>
#include <cstdio>

#include "support/file_names.h"

namespace rarere::tool {
namespace {

using Clock = std::chrono::steady_clock;

// The command's start: progress appears only once it has run this long.
const Clock::time_point kProcessStart = Clock::now();
constexpr auto kQuietPeriod = std::chrono::milliseconds(1000);
constexpr auto kRedrawPeriod = std::chrono::milliseconds(100);
constexpr int kBarWidth = 24;

bool quietRequested = false;

// 290 MB, 12.5 kB, 873 B; counts of other units as they are.
std::string Amount(double value, const std::string& unit) {
    char buffer[48];
    if (unit != "B") {
        // The cast runs only for values below 10, so it cannot overflow: 3 gives "3", 3.4 gives
        // "3.4", 12.7 gives "13".
        const bool whole = value >= 10.0 || value == static_cast<double>(static_cast<long long>(value));
        std::snprintf(buffer, sizeof buffer, whole ? "%.0f" : "%.1f", value);
        return buffer;
    }
    const char* const prefixes[] = {"B", "kB", "MB", "GB", "TB"};
    int k = 0;
    // Steps of 1000, not 1024: 12500 becomes 12.5 kB. The limit on k keeps the index inside
    // prefixes, so larger amounts stay in TB.
    while (value >= 1000.0 && k < 4) {
        value /= 1000.0;
        ++k;
    }
    std::snprintf(buffer, sizeof buffer, k == 0 ? "%.0f %s" : "%.1f %s", value, prefixes[k]);
    return buffer;
}

std::string Duration(double seconds) {
    // Rounded to the nearest second before splitting, so 59.6 reads 1:00 and not 0:60; 3725 reads
    // 1:02:05.
    const long s = static_cast<long>(seconds + 0.5);
    char buffer[32];
    if (s >= 3600)
        std::snprintf(buffer, sizeof buffer, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%ld:%02ld", s / 60, s % 60);
    return buffer;
}

void Draw(Progress& progress, Clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - progress.start).count();
    std::string line = ProgressLine(progress, progress.done, seconds);
    const std::size_t width = line.size();
    // Spaces cover the tail of a longer line drawn before; the width kept below is without them.
    if (width < progress.drawnWidth) line.append(progress.drawnWidth - width, ' ');
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
    progress.drawn = true;
    progress.drawnWidth = width;
    progress.lastDraw = now;
}

}  // namespace

void SetProgressQuiet(bool quiet) { quietRequested = quiet; }

Progress BeginProgress(std::string_view phase, std::uint64_t total, std::string_view unit) {
    Progress progress;
    progress.phase = phase;
    progress.unit = unit;
    progress.total = total;
    progress.start = Clock::now();
    progress.enabled = !quietRequested && IsTerminal(2);
    return progress;
}

void UpdateProgress(Progress& progress, std::uint64_t done) {
    progress.done = done;
    if (!progress.enabled) return;
    const Clock::time_point now = Clock::now();
    // Measured from the start of the process, not of the phase: a phase begun later may draw at
    // its first update.
    if (now - kProcessStart < kQuietPeriod) return;
    // lastDraw means nothing until a first line is drawn, hence the test of drawn.
    if (progress.drawn && now - progress.lastDraw < kRedrawPeriod) return;
    Draw(progress, now);
}

void EndProgress(Progress& progress) {
    if (progress.drawn) {
        std::fprintf(stderr, "\r%s\r", std::string(progress.drawnWidth, ' ').c_str());
        std::fflush(stderr);
    }
    progress.drawn = false;
    progress.enabled = false;
}

std::string ProgressLine(const Progress& progress, std::uint64_t done, double seconds) {
    // The cap at 1 keeps filled within the bar, as a negative count of dots would make a huge
    // string; a total of 0 leaves the bar empty.
    const double fraction = progress.total > 0 ? std::min(1.0, double(done) / double(progress.total)) : 0.0;
    const int filled = static_cast<int>(fraction * kBarWidth);
    std::string line =
        progress.phase + " [" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] ";
    const bool bytes = progress.unit == "B";
    line += Amount(double(done), progress.unit) + " of " + Amount(double(progress.total), progress.unit);
    if (!bytes) line += " " + progress.unit;
    // With nothing done the rate would be 0 and the time left a division by it. 50 MB of 200 MB
    // after 5 s gives 10.0 MB/s and 0:15 left.
    if (seconds > 0.0 && done > 0) {
        const double rate = double(done) / seconds;
        line += "  " + Amount(rate, progress.unit) + (bytes ? "/s" : " " + progress.unit + "/s");
        // The test also keeps the unsigned subtraction from wrapping once done passes total.
        if (done < progress.total) line += "  " + Duration(double(progress.total - done) / rate) + " left";
    }
    return line;
}

}  // namespace rarere::tool

// The engine over many bar files and one line per security.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bars/bars.h"
#include "module/driver.h"
#include "module/engine_series.h"

namespace rarere::tool {

struct ScanRow {
    std::string security;  // file name without its folder and extension
    std::string path;
    std::string error;                  // set when the file could not be read
    std::vector<std::string> warnings;  // about its bars
    int bars = 0;
    std::string lastLabel;  // the last bar's date or time (its index without one)
    std::string lastShown;  // the same as the table shows it: Unix time as a date
    float lastClose = 0.0f;
    std::optional<float> regime;         // P1 at the last bar
    std::optional<int> barsSinceChange;  // since the last change of P1
    std::optional<float> upp, udd;       // at the last bar
};

// A folder stands for the .csv, .tsv and .txt files in it, in name order;
// a file stands for itself. Throws ToolError for a folder without any.
std::vector<std::string> ScanInputs(const std::vector<std::string>& arguments);

using EngineRunner = std::function<EngineSeries(const std::vector<BarRecord>&)>;

// Reads one file and runs the engine on it; a file that cannot be read
// gives a row with its error.
ScanRow ScanOne(const std::string& path, const ReadOptions& read, const EngineRunner& runEngine);

// The engine as the scan's workers call it, several at a time: on a store of
// each call's own when linked with the module; through RARere.dll, whose
// series live in the module-wide store, one call at a time (the engine and
// the copies out of its store together), while the files are still read
// side by side.
EngineRunner ScanEngineRunner(const Driver& driver);

// Runs ScanOne over every file, `jobs` at a time; `progress` is called on
// the calling thread, often, with the number of files done so far.
std::vector<ScanRow> ScanAll(const std::vector<std::string>& paths, int jobs, const Driver& driver,
                             const ReadOptions& read, const std::function<void(int)>& progress);

// Fresh changes of regime first, then by name; failed files last.
void SortForReport(std::vector<ScanRow>& rows);

std::string ScanCsv(const std::vector<ScanRow>& rows);
std::string ScanTable(const std::vector<ScanRow>& rows);

}  // namespace rarere::tool

// The engine over many bar files and one line per security.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bars/bars.h"
#include "module/engine_series.h"
#include "module/module_exports.h"
#include "output/csv_style.h"

namespace rarere::tool {

// A bar file to scan and the security's name in the report.
struct ScanInput {
    std::string path;
    std::string security;
    std::string error;  // a folder below the one given that cannot be listed: its row's error
};

struct ScanRow {
    std::string security;  // see ScanInputs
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

// A folder stands for the .csv, .tsv and .txt files in it (and, when
// `recursive`, in the folders below it, where one that cannot be listed
// is an input with its error), in name order; a file stands for itself. A
// security is named by its file name without the extension; when two files
// share that name, each is named by its path without the extension, from
// the folder given (or as given for a file), with '/' between folders, and
// when that still repeats (ABC.csv and ABC.txt), by that path with the
// extension. Throws ToolError for a folder without any bar file.
std::vector<ScanInput> ScanInputs(const std::vector<std::string>& arguments, bool recursive = false);

// Reads one file and runs the engine on it; a file that cannot be read
// gives a row with its error.
ScanRow ScanOne(const ScanInput& input, const ReadOptions& read, const ModuleExports& exports);

// Runs ScanOne over every file, `jobs` at a time (the files are read side
// by side; each worker reads a batch of files and runs their passes at once,
// RunEngineMany, which says how they share the module); `progress` is
// called on the calling thread, often, with the number of files done so far.
std::vector<ScanRow> ScanAll(const std::vector<ScanInput>& inputs, int jobs, const ModuleExports& exports,
                             const ReadOptions& read, const std::function<void(int)>& progress);

// Fresh changes of regime first, then by name; failed files last.
void SortForReport(std::vector<ScanRow>& rows);

std::string ScanCsv(const std::vector<ScanRow>& rows, const CsvStyle& style = {});
std::string ScanTable(const std::vector<ScanRow>& rows);

}  // namespace rarere::tool

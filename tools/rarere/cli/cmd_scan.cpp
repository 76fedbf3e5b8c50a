// rarere scan DIR|FILES... [--recursive] [--jobs N] [-o OUT.csv]
#include <cstdio>
#include <memory>

#include "bars/bars.h"
#include "cli/commands.h"
#include "cli/common_options.h"
#include "module/module_exports.h"
#include "output/output_file.h"
#include "support/progress.h"
#include "support/parallel_tasks.h"
#include "report/scan.h"

namespace rarere::tool {
namespace {

// inputs may mix files and folders, which ScanInputs expands. jobs = 0 means not given, as the
// option accepts only 1 and up.
struct ScanOptions {
    std::vector<std::string> inputs;
    bool recursive = false;
    int jobs = 0;
    std::string outPath;
    std::string modulePath;
    ReadOptions read;
    CsvStyle csvStyle;
};

int RunScan(const ScanOptions& options) {
    const ModuleExports exports = OpenModule(options.modulePath);
    RunOutputs run;
    Output* csv = options.outPath.empty() ? nullptr : &OpenOutput(run, options.outPath);
    const std::vector<ScanInput> inputs = ScanInputs(options.inputs, options.recursive);
    // The check against overwriting needs the expanded list: with a folder as input, the output
    // might be one of the bar files found inside it, which options.inputs alone would not show.
    std::vector<std::string> paths;
    for (const ScanInput& input : inputs) paths.push_back(input.path);
    RefuseOutputsOverInputs(run, paths);
    const int jobs = options.jobs > 0 ? options.jobs : UsableCores();
    Progress progress = BeginProgress("scan", inputs.size(), "files");
    // One bad file does not end the scan: its failure comes back as the error text of its row,
    // next to the rows that worked.
    std::vector<ScanRow> rows =
        ScanAll(inputs, jobs, exports, options.read, [&](int done) { UpdateProgress(progress, done); });
    // The progress display ends before the loop below writes to stderr, which keeps the two apart.
    EndProgress(progress);

    int failed = 0;
    // A row can carry warnings without an error; only an error counts as a failure. This runs
    // before the sort, so messages follow the order in which ScanAll returned the rows.
    for (const ScanRow& row : rows) {
        for (const std::string& warning : row.warnings) std::fprintf(stderr, "rarere: %s\n", warning.c_str());
        if (!row.error.empty()) {
            std::fprintf(stderr, "rarere: scan: %s\n", row.error.c_str());
            ++failed;
        }
    }
    // Sorted once, ahead of both writers, so the CSV and the table list the rows in the same
    // order.
    SortForReport(rows);
    if (csv) AppendOutput(*csv, ScanCsv(rows, options.csvStyle));
    CommitOutputs(run);
    // With "-o -" the CSV has stdout to itself and the table is dropped; with a file, or without
    // -o, the table is printed.
    if (!csv || !IsStdout(*csv)) std::fputs(ScanTable(rows).c_str(), stdout);
    // The results are already committed and printed here, so exit code 1 means incomplete, not
    // absent: with 2 failures in 10 files, the other 8 are still reported.
    if (failed == 0) return 0;
    std::fprintf(stderr, "rarere: scan: %d of %zu files could not be read\n", failed, rows.size());
    return 1;
}

}  // namespace

Command AddScanCommand(CLI::App& app) {
    auto options = std::make_shared<ScanOptions>();
    std::string description =
        "Runs the engine over every bar file and prints one line per security: its bars, the date of\n"
        "its last bar, the last close, the regime at the last bar (long or flat), the bars since the\n"
        "regime last changed, and the stop lines UPP and UDD at the last bar; fresh changes first.\n"
        "A file that cannot be read gets a line on stderr, the others are still done, and the exit\n"
        "code is 1. The table goes to stdout, and as CSV to -o.";
    // The added paragraph tells users of the DLL build why a higher --jobs speeds up reading but
    // not the engine.
    description +=
        kLoadsDll
            ? "\nrarere.exe: the files are read --jobs at a time; the DLL keeps one set of results for\n"
              "the whole module, so the engine runs on one file at a time."
            : "";
    CLI::App* command = app.add_subcommand("scan", description);
    command->add_option("files", options->inputs, "bar files, or folders of .csv, .tsv and .txt bar files")
        ->required();
    command->add_flag("-r,--recursive", options->recursive,
                      "also the bar files in the folders below a folder");
    command->add_option("-j,--jobs", options->jobs, "files at a time (default: one per processor)")
        ->check(WholeNumber(1));
    command->add_option("-o,--output", options->outPath,
                        "also write the table as CSV here ('-': stdout only)");
    AddCsvStyleOption(*command, options->csvStyle);
    AddBarFileOptions(*command, options->read);
    AddModuleOption(*command, options->modulePath);
    // The lambda's copy of the shared_ptr keeps the options alive, since parsing fills them only
    // after this function returns.
    return Command{command, [options] { return RunScan(*options); }};
}

}  // namespace rarere::tool

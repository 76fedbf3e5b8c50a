// rarere engine BARS.csv [-o OUT.csv] [--chart OUT.svg] [--last N] [--summary]
#include <cstdio>
#include <memory>

#include "bars.h"
#include "commands.h"
#include "csv_writer.h"
#include "driver.h"
#include "output_file.h"
#include "summary.h"
#include "svg_chart.h"

namespace rarere::tool {
namespace {

// Filled by the parser and read by RunEngine once parsing is done. An empty path means that output
// was not asked for.
struct EngineOptions {
    std::string barsPath;
    std::string outPath;
    std::string chartPath;
    // 0 means --last was not given, as the option's check refuses a typed 0.
    int last = 0;
    bool summary = false;
    bool logScale = false;
    std::string modulePath;
    ReadOptions read;
};

// Runs the whole command: module, outputs, bars, engine, then writing and committing. An exception
// at any step before CommitOutputs leaves the outputs uncommitted.
void RunEngine(const EngineOptions& options) {
    // Opened first, so a module that cannot be loaded stops the run before any output is opened.
    const Driver driver = OpenDriver(options.modulePath);
    // Every output is opened (and checked) before the work starts, and
    // committed together at the end: all of them or none.
    RunOutputs run;
    std::string outPath = options.outPath;
    // The CSV goes to stdout only when nothing else was requested; --summary or --chart alone
    // writes no CSV.
    if (outPath.empty() && options.chartPath.empty() && !options.summary) outPath = "-";
    Output* csv = outPath.empty() ? nullptr : &OpenOutput(run, outPath);
    Output* chart = options.chartPath.empty() ? nullptr : &OpenOutput(run, options.chartPath);

    const Bars bars = ReadBars(options.barsPath, options.read);
    // Checked before the engine call, which works on the same records.
    RequireHighLow(bars, "the engine (FORZQ2)");
    const EngineSeries series = RunEngine(driver, bars.records);

    // The chart before the CSV: one that cannot be drawn stops the run
    // before any CSV reaches a target that is written directly.
    if (chart) {
        ChartOptions chartOptions;
        chartOptions.lastBars = options.last;
        chartOptions.logScale = options.logScale;
        AppendOutput(*chart, RenderChart(bars, series, chartOptions));
    }
    // Passed on piece by piece, so the CSV is not assembled here as one string.
    if (csv) WriteEngineCsv(bars, series, [csv](std::string_view piece) { AppendOutput(*csv, piece); });
    CommitOutputs(run);
    // Warnings and summary come after the commit, so a run that fails to commit prints neither.
    ShowWarnings(bars);
    // Keeps the summary out of data on stdout: "-o - --summary" prints it on stderr, "-o out.csv
    // --summary" on stdout.
    std::FILE* text = (csv && IsStdout(*csv)) || (chart && IsStdout(*chart)) ? stderr : stdout;
    if (options.summary) std::fputs(EngineSummary(bars, series).c_str(), text);
}

}  // namespace

void AddEngineCommand(CLI::App& app) {
    // The parser keeps references to these fields after this function returns. The callback's copy
    // of the pointer keeps them alive as long as the command holds it; a local struct would
    // dangle.
    auto options = std::make_shared<EngineOptions>();
    CLI::App* command = app.add_subcommand(
        "engine",
        "One FORZQ2 pass over the bars and the eleven accessors, as a chart calls them. Writes a CSV\n"
        "of label, open, high, low, close, HS, LS, HHS, LLS, US, DS, S1, P0, P1, UPP, UDD (a series'\n"
        "cells are empty before the index its accessor returns) to -o, or to stdout when neither -o,\n"
        "--chart nor --summary is given; and an SVG chart with --chart.");
    command->add_option("bars", options->barsPath, kBarsFileHelp)
        ->required();
    command->add_option("-o,--output", options->outPath, "write the CSV here ('-': stdout)");
    command->add_option("--chart", options->chartPath, "write an SVG chart here");
    command->add_option("--last", options->last,
                        "chart only the last N bars (the engine and the CSV still cover all bars)")
        ->check(CLI::PositiveNumber);
    command->add_flag("--log", options->logScale, "chart: logarithmic price axis (prices above 0)");
    command->add_flag("--summary", options->summary,
                      "print bars read, the bars where the regime changed and the last values");
    AddBarFileOptions(*command, options->read);
    AddModuleOption(*command, options->modulePath);
    // Runs inside app.parse, after this command's options are stored, so whatever RunEngine throws
    // comes out of the parse call.
    command->callback([options] { RunEngine(*options); });
}

}  // namespace rarere::tool

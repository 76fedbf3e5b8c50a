// rarere engine BARS [-o OUT.csv] [--chart OUT.svg] [--last N] [--width PX] [--summary] [--changes]
#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>

#include "bars/bars.h"
#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/read_with_progress.h"
#include "output/csv_writer.h"
#include "module/module_exports.h"
#include "output/output_file.h"
#include "cli/phase_progress.h"
#include "report/summary.h"
#include "chart/svg_chart.h"
#include "support/out_of_memory.h"
#include "support/tool_error.h"

namespace rarere::tool {
namespace {

// The command line parser fills these fields; one whose option is not given keeps its default. An
// empty chartPath means no chart, and last = 0 charts all bars.
struct EngineOptions {
    std::string barsPath;
    std::string outPath;
    std::string chartPath;
    int last = 0;
    int width = kDefaultChartWidth;
    bool summary = false;
    bool changes = false;
    bool logScale = false;
    std::string modulePath;
    ReadOptions read;
    CsvStyle csvStyle;
};

// The run past the reading of the bars.
void RunOnBars(const EngineOptions& options, const Bars& bars, const ModuleExports& exports, RunOutputs& run,
               Output* csv, Output* chart) {
    // The lambda is called on the spot, so the engine's progress object is gone before drawing
    // starts, while the series stays const for the chart, the CSV and the reports.
    const EngineSeries series = [&] {
        PhaseProgress engine("engine", static_cast<std::uint64_t>(bars.Count()), "bars");
        return RunEngine(exports, bars.records);
    }();

    // The chart before the CSV: one that cannot be drawn stops the run
    // before any CSV reaches a target that is written directly.
    if (chart) {
        ChartOptions chartOptions;
        chartOptions.lastBars = options.last;
        chartOptions.width = options.width;
        chartOptions.logScale = options.logScale;
        AppendOutput(*chart, RenderChart(bars, series, chartOptions));
    }
    // The CSV is appended piece by piece as it is produced. The block also ends the writing
    // progress before the outputs are committed and any text is printed.
    if (csv) {
        PhaseProgress writing("writing", static_cast<std::uint64_t>(bars.Count()), "rows");
        WriteEngineCsv(
            bars, series, [csv](std::string_view piece) { AppendOutput(*csv, piece); },
            [&writing](std::size_t rows) { writing.Update(rows); }, options.csvStyle);
    }
    // Warnings and reports come after the commit, so a commit that throws leaves no summary behind
    // for files that were not delivered.
    CommitOutputs(run);
    ShowWarnings(bars);
    // If either output occupies stdout, the reports move to stderr, so that a piped CSV or SVG is
    // not mixed with text. With "-o out.csv --summary" the summary stays on stdout.
    std::FILE* text = (csv && IsStdout(*csv)) || (chart && IsStdout(*chart)) ? stderr : stdout;
    if (options.summary) std::fputs(EngineSummary(bars, series).c_str(), text);
    if (options.changes) std::fputs(RegimeChangeList(bars, series).c_str(), text);
}

int RunEngineCommand(const EngineOptions& options) {
    const ModuleExports exports = OpenModule(options.modulePath);
    // Every output is opened (and checked) before the work starts, and
    // committed together at the end: all of them or none.
    RunOutputs run;
    std::string outPath = options.outPath;
    // The CSV falls back to stdout only if nothing else was asked for: a bare "engine BARS" prints
    // it, while "engine BARS --summary" leaves outPath empty and writes none.
    if (outPath.empty() && options.chartPath.empty() && !options.summary && !options.changes) outPath = "-";
    // A null pointer stands for an output not asked for. csv is still used after the second
    // OpenOutput, so opening another output must not move the first.
    Output* csv = outPath.empty() ? nullptr : &OpenOutput(run, outPath);
    Output* chart = options.chartPath.empty() ? nullptr : &OpenOutput(run, options.chartPath);
    // This comes before the bars are read, so a run whose output would replace its own input stops
    // early.
    RefuseOutputsOverInputs(run, {options.barsPath});

    const Bars bars = ReadBarsWithProgress(options.barsPath, options.read);
    RequireHighLow(bars, "the engine (FORZQ2)");
    // bars is read outside the guarded part because the message needs its path and record count
    // after the work has failed. The outputs in run are likewise declared outside it.
    ReportingOutOfMemory(
        [&] { RunOnBars(options, bars, exports, run, csv, chart); },
        [&] { return OutOfMemoryMessage(bars.path, bars.records.size(), bars.records.size()); });
    return 0;
}

}  // namespace

// The parser writes into the options after this function has returned. They are therefore held by
// a shared_ptr, and the copy in the returned lambda keeps them alive until the command runs.
Command AddEngineCommand(CLI::App& app) {
    auto options = std::make_shared<EngineOptions>();
    CLI::App* command = app.add_subcommand(
        "engine",
        "Runs the trend-channel engine (FORZQ2) over the bars as a chart does and writes, per bar:\n"
        "label, open, high, low, close; the trend lines HS (upper) and LS (lower); the channel lines\n"
        "HHS and LLS; the bands US and DS; S1, 1 after the close crossed above the upper trend line\n"
        "and 0 after it crossed below the lower one; P0, the same for the channel lines; P1, the\n"
        "regime: 1 long, 0 flat; the stop lines UPP and UDD. A cell is empty where its value is not\n"
        "valid yet. The CSV goes to -o, or to stdout when no other output is asked for.");
    command
        ->add_option("bars", options->barsPath,
                     "the bar file ('-': stdin): CSV with a header row naming high, low and close")
        ->required();
    command->add_option("-o,--output", options->outPath, "write the CSV here ('-': stdout)");
    command->add_option("--chart", options->chartPath,
                        "draw an SVG chart here: candles, the lines, the long regime shaded, the crossings");
    // The check starts at 1, so a 0 in last can only mean that the option was not given.
    command
        ->add_option("--last", options->last,
                     "chart only the last N bars (the engine and the CSV still cover all bars)")
        ->check(WholeNumber(1));
    command
        ->add_option("--width", options->width,
                     "chart width in pixels (default " + std::to_string(kDefaultChartWidth) +
                         "); more bars than one per two pixels are merged into candles")
        ->check(WholeNumber(kMinimumChartWidth, kMaximumChartWidth));
    // Like --last and --width, this reaches only RenderChart and changes nothing in a run without
    // --chart.
    command->add_flag("--log", options->logScale, "chart: logarithmic price axis (prices above 0)");
    command->add_flag(
        "--summary", options->summary,
        "print a screenful: bars read, the regime changes (the last ten) and every line's value "
        "at the last bar");
    command->add_flag("--changes", options->changes,
                      "print every change of regime: the bar, long or flat, its close");
    AddCsvStyleOption(*command, options->csvStyle);
    AddBarFileOptions(*command, options->read);
    AddModuleOption(*command, options->modulePath);
    return Command{command, [options] { return RunEngineCommand(*options); }};
}

}  // namespace rarere::tool

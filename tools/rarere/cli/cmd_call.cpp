// rarere call EXPORT [--arg1 V] [--arg1-start K] [--arg2 V] [--arg3 V] BARS.csv
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "bars/bars.h"
#include "bars/price_cell.h"
#include "cli/call_refusals.h"
#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/read_with_progress.h"
#include "output/csv_writer.h"
#include "module/module_exports.h"
#include "output/output_file.h"
#include "cli/phase_progress.h"
#include "support/out_of_memory.h"
#include "support/tool_error.h"

namespace rarere::tool {
namespace {

struct CallOptions {
    std::string exportName;
    std::string barsPath;
    std::string arg[3];
    std::optional<std::int32_t> arg1Start;
    bool noEngine = false;
    std::string outPath;
    std::string modulePath;
    ReadOptions read;
    CsvStyle csvStyle;
};

// An argument as the host passes it: a bar column as a series, or a number
// filled into every element as a constant series would be.
struct Argument {
    std::vector<float> data;
    bool isSeries = false;
};

// Text that ParseFloat refuses but that is a number all the same, one
// single precision cannot hold (1e39, 1e-50, inf, nan): the module would
// see an infinity, 0 or NaN. One rule for every argument.
bool BeyondSinglePrecision(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && end == text.data() + text.size() &&
           (ec == std::errc() || ec == std::errc::result_out_of_range);
}

std::optional<Argument> ReadArgument(const Bars& bars, const std::string& option, const std::string& text) {
    if (text.empty()) return std::nullopt;
    Argument argument;
    if (auto number = ParseFloat(text)) {
        argument.data.assign(static_cast<std::size_t>(bars.Count()) + 1, *number);
        return argument;
    }
    if (BeyondSinglePrecision(text))
        throw UsageError(option + ": '" + text +
                         "' is out of single-precision range: a number must be finite, from -3.4028235e38 to "
                         "3.4028235e38, and 0 or at least 1e-45 in magnitude");
    if (CopyBarColumn(bars, text, argument.data)) {
        argument.isSeries = true;
        return argument;
    }
    throw UsageError(option + ": '" + text +
                     "' is neither a number nor a bar column (close, high, low, open)");
}

// What a -1 means: the rule the export refused the call by, or FORZQ2's
// constant answer.
std::string ReturnNote(int which, std::int32_t returned, const CallRecord& record, bool enginePass) {
    if (returned != -1) return {};
    if (which == kFORZQ2) return " (always: the engine's lines are read with ZQ_HS ... ZQ_UDD)";
    if (!WritesResult(which)) return {};  // a look-back of 0 bars
    const std::string reason = RefusalReason(which, record, enginePass);
    return reason.empty() ? " (refused)" : " (refused: " + reason + ")";
}

int RunCall(const CallOptions& options) {
    const int which = FindExport(options.exportName);
    if (which < 0)
        throw UsageError("no export '" + options.exportName +
                         "' (MYMACLOSE, MYMACLOSE_CALC_PREV, MYMAVAR, MYMAVAR_CALC_PREV, FORCAST, "
                         "FORZQ2, ZQ_HS ... ZQ_UDD)");
    const ModuleExports exports = OpenModule(options.modulePath);
    RunOutputs run;
    Output& out = OpenOutput(run, options.outPath.empty() ? "-" : options.outPath);
    RefuseOutputsOverInputs(run, {options.barsPath});
    const Bars bars = ReadBarsWithProgress(options.barsPath, options.read);
    const bool runsEngine = which == kFORZQ2 || (which >= kFirstAccessor && !options.noEngine);
    if (runsEngine) RequireHighLow(bars, std::string(ExportName(which)) + " (the engine)");

    std::optional<Argument> args[3];
    for (int k = 0; k < 3; ++k) args[k] = ReadArgument(bars, kArgumentOptions[k], options.arg[k]);

    CallRecord record;
    std::memset(&record, 0, sizeof record);
    record.barCount = bars.Count();
    record.bars = bars.records.data();
    record.arg1 = args[0] ? args[0]->data.data() : nullptr;
    record.arg2 = args[1] ? args[1]->data.data() : nullptr;
    record.arg3 = args[2] ? args[2]->data.data() : nullptr;
    record.arg1Start = options.arg1Start ? *options.arg1Start : args[0] && args[0]->isSeries ? 0 : -1;
    std::vector<float> result(static_cast<std::size_t>(bars.Count()),
                              std::numeric_limits<float>::quiet_NaN());
    record.result = result.data();

    // An accessor delivers the series of the last engine pass with the same
    // bar count; in a fresh process there is none, so run one as a chart would.
    if (which >= kFirstAccessor && !options.noEngine) exports.Call(kFORZQ2, record);
    const std::int32_t returned = exports.Call(which, record);
    // An accessor that refuses right after a pass on these very bars: the
    // module's store could not grow to hold them. Nothing is written then.
    if (which >= kFirstAccessor && !options.noEngine && returned < 0 && record.barCount > 0)
        throw ToolError(EngineOutOfMemoryMessage(bars.path, bars.records.size()));

    const std::int64_t firstValid = WritesResult(which) ? returned : -1;
    {
        PhaseProgress writing("writing", static_cast<std::uint64_t>(bars.Count()), "rows");
        WriteResultCsv(
            bars, ExportName(which), result.data(), firstValid,
            [&out](std::string_view piece) { AppendOutput(out, piece); },
            [&writing](std::size_t rows) { writing.Update(rows); }, options.csvStyle);
    }
    CommitOutputs(run);
    ShowWarnings(bars);
    std::fprintf(IsStdout(out) ? stderr : stdout, "%s returned %d%s\n", ExportName(which), returned,
                 ReturnNote(which, returned, record, !options.noEngine).c_str());
    return 0;
}

}  // namespace

Command AddCallCommand(CLI::App& app) {
    auto options = std::make_shared<CallOptions>();
    CLI::App* command = app.add_subcommand(
        "call",
        "Runs one of the module's functions on the bars, as a chart formula calls it, and writes its\n"
        "result as CSV (label, value). A cell is empty before the first bar the function reports as\n"
        "valid, and everywhere when it refuses (returns -1) or has no per-bar result (FORZQ2, the\n"
        "*_CALC_PREV look-back functions). The value it returns is printed (on stderr when the CSV\n"
        "goes to stdout). The engine's lines (ZQ_HS ... ZQ_UDD) need an engine run first, which is\n"
        "done on the same bars unless --no-engine is given.");
    command
        ->add_option(
            "export", options->exportName,
            "the function: MYMACLOSE, MYMAVAR, FORCAST, ZQ_UPP ... (any case, or as exported, _NAME@4)")
        ->required();
    command
        ->add_option("bars", options->barsPath,
                     "the bar file ('-': stdin): CSV with a header row naming close, and high and low for "
                     "the engine and its ZQ_* functions")
        ->required();
    command->add_option(
        "--arg1", options->arg[0],
        "first argument: a number, or a bar column (close, high, low, open) passed as a series");
    command
        ->add_option("--arg1-start", options->arg1Start,
                     "the first bar at which the --arg1 series holds values, counted from 0 (default 0; none "
                     "for a number)")
        ->check(WholeNumber(0, std::numeric_limits<std::int32_t>::max()));
    command->add_option("--arg2", options->arg[1], "second argument: a number or a bar column");
    command->add_option("--arg3", options->arg[2], "third argument: a number or a bar column");
    command->add_flag("--no-engine", options->noEngine,
                      "ZQ_* functions: no engine run first (they then refuse, as in a chart without one)");
    command->add_option("-o,--output", options->outPath, "write the CSV here (default: stdout)");
    AddCsvStyleOption(*command, options->csvStyle);
    AddBarFileOptions(*command, options->read);
    AddModuleOption(*command, options->modulePath);
    return Command{command, [options] { return RunCall(*options); }};
}

}  // namespace rarere::tool

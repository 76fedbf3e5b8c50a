// rarere: the module's exports run on bars from CSV files, outside the
// charting program, for people who write chart formulas.
#include <cstdio>
#include <new>
#include <stdexcept>

#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/usage_message.h"
#include "module/version.h"
#include "support/file_names.h"
#include "support/out_of_memory.h"
#include "support/progress.h"
#include "support/tool_error.h"

namespace rarere::tool {

namespace {

// The subcommand the user named, or null.
const char* NamedCommand(int argc, char** argv, const std::vector<Command>& commands) {
    for (int k = 1; k < argc; ++k)
        for (const Command& command : commands)
            if (command.parser->get_name() == argv[k]) return argv[k];
    return nullptr;
}

// --version's DLL: the --module given before or after it, on the command
// line or on a subcommand's.
std::string VersionModule(const CLI::App& app) {
    for (const CLI::App* at : app.get_subcommands()) {
        const CLI::Option* module = at->get_option_no_throw("--module");
        if (module != nullptr && module->count() > 0) return module->as<std::string>();
    }
    const CLI::Option* module = app.get_option_no_throw("--module");
    return module != nullptr && module->count() > 0 ? module->as<std::string>() : std::string();
}

void PrintUsageError(const std::string& message, const char* command) {
    std::fprintf(stderr, "rarere: %s (see 'rarere%s%s --help')\n", message.c_str(), command ? " " : "",
                 command ? command : "");
}

}  // namespace
}  // namespace rarere::tool

int main(int argc, char** argv) {
    using namespace rarere::tool;
    CommandLine line = ReadCommandLine(argc, argv);
    argc = line.argc();
    argv = line.argv.data();
    ShowUtf8OnConsole();
    KeepClosedPipesFromKilling();
    CLI::App app{
        "rarere: runs the chart-formula module's exports on bars read from CSV files.\n"
        "Numbers are written as the shortest decimal that reads back to the same\n"
        "single-precision value, so every CSV carries the module's results exactly."};
    app.require_subcommand(1);
    // Paths like /tmp/bars.csv are arguments, never options, on Windows too.
    app.allow_windows_style_options(false);
    std::string versionModule;  // for `--version --module DLL`; a subcommand has its own
    AddModuleOption(app, versionModule);
    if (CLI::Option* module = app.get_option_no_throw("--module"))
        module->description("with --version: the DLL to report");
    app.set_version_flag("-v,--version", [&app] { return VersionText(VersionModule(app)); });
    if (CLI::Option* module = app.get_option_no_throw("--module")) module->needs("--version");
    // Global options are accepted after the subcommand too.
    app.fallthrough();
    app.add_flag_callback(
        "-q,--quiet", [] { SetProgressQuiet(true); },
        "no progress line (shown on a terminal for runs over a second)");
    app.footer(
        "Outputs (-o, --chart): a file is replaced only once every output of the run is\n"
        "ready, so a failed run changes none; '-' is stdout, and messages then go to stderr.\n"
        "Exit codes: 0 done; 1 scan: some files could not be read (the others are still\n"
        "reported); 2 a mistake in the command line, or a file that cannot be read or\n"
        "written (the message names it; no output is changed then).");
    const std::vector<Command> commands = {AddCallCommand(app), AddEngineCommand(app), AddScanCommand(app)};
    const char* command = NamedCommand(argc, argv, commands);
    try {
        // Out of memory past the reader, which says which file and how far it came.
        return ReportingOutOfMemory(
            [&] {
                app.parse(argc, argv);
                for (const Command& named : commands)
                    if (app.got_subcommand(named.parser)) return named.run();
                return 0;
            },
            [] { return OutOfMemoryMessage("", 0, 0); });
    } catch (const ReaderGone&) {
        return 0;
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);  // --help
        const CLI::App* named = command ? app.get_subcommand(command) : nullptr;
        PrintUsageError(UsageMessage(e, std::vector<std::string>(argv + 1, argv + argc), named), command);
        return 2;
    } catch (const UsageError& e) {
        PrintUsageError(e.what(), command);
        return 2;
    } catch (const std::exception& e) {  // ToolError and anything the system reports
        std::fprintf(stderr, "rarere: %s\n", e.what());
        return 2;
    }
}

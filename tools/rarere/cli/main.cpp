// rarere: the module's exports run on bars from CSV files, outside the
// charting program, for people who write chart formulas.
#include <charconv>
#include <cstdio>
#include <cstring>

#include "cli/commands.h"
#include "module/driver.h"
#include "support/progress.h"
#include "support/tool_error.h"
#include "module/version.h"

namespace rarere::tool {

void AddModuleOption(CLI::App& command, std::string& modulePath) {
    if (DriverIsDll())
        command.add_option("--module", modulePath, "RARere.dll to load (default: the one beside rarere.exe)");
    else
        (void)modulePath;
}

CLI::Validator WholeNumber(long minimum, std::optional<long> maximum) {
    const std::string range = maximum ? std::to_string(minimum) + " to " + std::to_string(*maximum)
                                      : std::to_string(minimum) + " or more";
    return CLI::Validator(
        [minimum, maximum, range](std::string& text) -> std::string {
            long value = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (ec != std::errc() || end != text.data() + text.size())
                return "must be a whole number, not '" + text + "'";
            if (value < minimum || (maximum && value > *maximum)) return "must be " + range;
            return {};
        },
        "N: " + range);
}

namespace {

// The subcommand the user named, or null.
const char* NamedCommand(int argc, char** argv, const std::vector<Command>& commands) {
    for (int k = 1; k < argc; ++k)
        for (const Command& command : commands)
            if (command.parser->get_name() == argv[k]) return argv[k];
    return nullptr;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The command-line parser's message in the tool's words, on one line.
std::string UsageMessage(const CLI::ParseError& error, int argc, char** argv, const char* command) {
    std::string message = error.what();
    if (StartsWith(message, "A subcommand is required")) {
        for (int k = 1; k < argc; ++k)
            if (argv[k][0] != '-')
                return std::string("unknown subcommand '") + argv[k] + "': call, engine or scan";
        return "name a subcommand: call, engine or scan";
    }
    for (const char* prefix :
         {"The following argument was not expected: ", "The following arguments were not expected: "})
        if (StartsWith(message, prefix)) {
            std::string extra = message.substr(std::strlen(prefix));
            extra = extra.substr(0, extra.find(' '));
            if (StartsWith(extra, "-")) return "unknown option " + extra;
            return "unexpected argument '" + extra + "'" + (command ? "" : " (no subcommand of that name)");
        }
    if (const auto at = message.find(" is required"); at != std::string::npos && at + 12 == message.size()) {
        const std::string name = message.substr(0, at);
        if (name == "bars") return "missing the bar file";
        if (name == "files") return "missing the bar files or folders to scan";
        if (name == "export") return "missing the name of the function to call";
        return "missing " + name;
    }
    if (const auto at = message.find(": 1 required"); at != std::string::npos)
        return message.substr(0, at) + " needs a value";
    if (StartsWith(message, "-") && message.find(": ") != std::string::npos) {
        const auto at = message.find(": ");
        return message.substr(0, at) + " " + message.substr(at + 2);
    }
    return message;
}

void PrintUsageError(const std::string& message, const char* command) {
    std::fprintf(stderr, "rarere: %s (see 'rarere%s%s --help')\n", message.c_str(), command ? " " : "",
                 command ? command : "");
}

}  // namespace
}  // namespace rarere::tool

int main(int argc, char** argv) {
    using namespace rarere::tool;
    CLI::App app{
        "rarere: runs the chart-formula module's exports on bars read from CSV files.\n"
        "Numbers are written as the shortest decimal that reads back to the same\n"
        "single-precision value, so every CSV carries the module's results exactly."};
    app.require_subcommand(1);
    // Paths like /tmp/bars.csv are arguments, never options, on Windows too.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", VersionText);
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
        app.parse(argc, argv);
        for (const Command& named : commands)
            if (app.got_subcommand(named.parser)) return named.run();
        return 0;
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);  // --help
        PrintUsageError(UsageMessage(e, argc, argv, command), command);
        return 2;
    } catch (const UsageError& e) {
        PrintUsageError(e.what(), command);
        return 2;
    } catch (const std::exception& e) {  // ToolError and anything the system reports
        std::fprintf(stderr, "rarere: %s\n", e.what());
        return 2;
    }
}

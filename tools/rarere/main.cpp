// rarere: the module's exports run on bars from CSV files, outside the
// charting program, for people who write chart formulas.
#include <cstdio>

#include "commands.h"
#include "driver.h"
#include "progress.h"
#include "tool_error.h"

namespace rarere::tool {

int commandExitCode = 0;

void AddModuleOption(CLI::App& command, std::string& modulePath) {
    if (DriverIsDll())
        command.add_option("--module", modulePath,
                           "RARere.dll to load (default: the one beside rarere.exe)");
    else
        (void)modulePath;
}

}  // namespace rarere::tool

int main(int argc, char** argv) {
    CLI::App app{"rarere: runs the chart-formula module's exports on bars read from CSV files.\n"
                 "Numbers are written as the shortest decimal that reads back to the same\n"
                 "single-precision value, so every CSV carries the module's results exactly."};
    app.require_subcommand(1);
    // Paths like /tmp/bars.csv are arguments, never options, on Windows too.
    app.allow_windows_style_options(false);
    // Global options are accepted after the subcommand too.
    app.fallthrough();
    app.add_flag_callback("-q,--quiet", [] { rarere::tool::SetProgressQuiet(true); },
                          "no progress line on the terminal");
    rarere::tool::AddCallCommand(app);
    rarere::tool::AddEngineCommand(app);
    rarere::tool::AddScanCommand(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    } catch (const rarere::tool::ToolError& e) {
        std::fprintf(stderr, "rarere: %s\n", e.what());
        return 2;
    }
    return rarere::tool::commandExitCode;
}

// The subcommands. Each registers its options and a callback that throws
// ToolError for anything the user must fix; main turns that into one line
// on stderr and a non-zero exit.
#pragma once

#include <CLI/CLI.hpp>

namespace rarere::tool {

void AddCallCommand(CLI::App& app);
void AddEngineCommand(CLI::App& app);
void AddScanCommand(CLI::App& app);

struct ReadOptions;

// The bar-file options of every command that reads bars: --decimal-comma.
void AddBarFileOptions(CLI::App& command, ReadOptions& options);

// Help text of a bar-file argument.
extern const char* const kBarsFileHelp;

// --module PATH on rarere.exe, which loads RARere.dll; absent natively.
void AddModuleOption(CLI::App& command, std::string& modulePath);

// Exit code a subcommand asks for after it has written its output (scan:
// 1 when some file could not be read).
extern int commandExitCode;

}  // namespace rarere::tool

// The subcommands. Each registers its options and a callback that throws
// ToolError for anything the user must fix; main turns that into one line
// on stderr and exit code 2.
#pragma once

#include <optional>

#include <CLI/CLI.hpp>

namespace rarere::tool {

void AddCallCommand(CLI::App& app);
void AddEngineCommand(CLI::App& app);
void AddScanCommand(CLI::App& app);

struct ReadOptions;

// The bar-file options of every command that reads bars: --decimal-comma.
void AddBarFileOptions(CLI::App& command, ReadOptions& options);

// --module PATH on rarere.exe, which loads RARere.dll; absent natively.
void AddModuleOption(CLI::App& command, std::string& modulePath);

// A whole number of at least `minimum` (and at most `maximum`, when given);
// the message says so in words ("--last must be 1 or more").
CLI::Validator WholeNumber(long minimum, std::optional<long> maximum = std::nullopt);

// Exit code a subcommand asks for after it has written its output (scan:
// 1 when some file could not be read).
extern int commandExitCode;

}  // namespace rarere::tool

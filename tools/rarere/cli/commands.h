// The subcommands. Each registers its options and returns its run, which
// gives the exit status and throws ToolError for anything the user must
// fix; main turns that into one line on stderr and exit code 2.
#pragma once

#include <functional>
#include <optional>

#include <CLI/CLI.hpp>

namespace rarere::tool {

// A subcommand's parser, and its run once the command line is parsed:
// 0 done, 1 scan: some files could not be read.
struct Command {
    CLI::App* parser;
    std::function<int()> run;
};

Command AddCallCommand(CLI::App& app);
Command AddEngineCommand(CLI::App& app);
Command AddScanCommand(CLI::App& app);

struct ReadOptions;

// The bar-file options of every command that reads bars: --decimal-comma.
void AddBarFileOptions(CLI::App& command, ReadOptions& options);

// --module PATH on rarere.exe, which loads RARere.dll; absent natively.
void AddModuleOption(CLI::App& command, std::string& modulePath);

// A whole number of at least `minimum` (and at most `maximum`, when given);
// the message says so in words ("--last must be 1 or more").
CLI::Validator WholeNumber(long minimum, std::optional<long> maximum = std::nullopt);

}  // namespace rarere::tool

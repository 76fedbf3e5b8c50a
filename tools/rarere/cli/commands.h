// The subcommands. Each registers its options and returns its run, which
// gives the exit status and throws ToolError for anything the user must
// fix; main turns that into one line on stderr and exit code 2.
#pragma once

#include <functional>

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

}  // namespace rarere::tool

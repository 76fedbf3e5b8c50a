// The command-line parser's (CLI11's) messages in the tool's words. The
// parser's wordings recognised here are checked by
// tools/tests/unit/usage_message_test.cpp, which fails when a CLI11
// release changes one.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace rarere::tool {

// `error` on one line: `arguments` are the words the user typed after the
// program's name, `named` the subcommand among them (null: none).
std::string UsageMessage(const CLI::ParseError& error, const std::vector<std::string>& arguments,
                         const CLI::App* named);

}  // namespace rarere::tool

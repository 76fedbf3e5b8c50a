// The options and checks several subcommands share.
#pragma once

#include <optional>
#include <string>

#include <CLI/CLI.hpp>

namespace rarere::tool {

struct ReadOptions;

// The bar-file options of every command that reads bars: --decimal-comma.
void AddBarFileOptions(CLI::App& command, ReadOptions& options);

// --module PATH on rarere.exe, which loads RARere.dll; absent natively.
void AddModuleOption(CLI::App& command, std::string& modulePath);

// A whole number of at least `minimum` (and at most `maximum`, when given);
// the message says so in words ("--last must be 1 or more").
CLI::Validator WholeNumber(long minimum, std::optional<long> maximum = std::nullopt);

}  // namespace rarere::tool

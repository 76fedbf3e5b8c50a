// The options and checks several subcommands share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

namespace rarere::tool {

struct ReadOptions;
struct CsvStyle;

// The bar-file options of every command that reads bars: --decimal-comma,
// --day-first, --month-first.
void AddBarFileOptions(CLI::App& command, ReadOptions& options);

// --csv-style comma|semicolon: the convention of the CSV the command writes.
void AddCsvStyleOption(CLI::App& command, CsvStyle& style);

// --module PATH on rarere.exe, which loads RARere.dll; absent natively.
void AddModuleOption(CLI::App& command, std::string& modulePath);

// A whole number of at least `minimum` (and at most `maximum`, when given,
// else the largest 32-bit one); the message says so in words ("--last must
// be 1 or more", "--arg1-start must be 0 to 2147483647").
CLI::Validator WholeNumber(std::int32_t minimum, std::optional<std::int32_t> maximum = std::nullopt);

}  // namespace rarere::tool

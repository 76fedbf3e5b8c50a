// CLI11's messages as the tool words them. Each row makes CLI11 raise one
// of the errors whose wording cli/usage_message.cpp recognises; when a
// CLI11 release words one differently, its raw text comes through and the
// row fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/usage_message.h"

namespace rarere::tool {
namespace {

struct Row {
    const char* name;
    std::vector<std::string> arguments;
    const char* message;
};

// A parser shaped like the tool's: subcommands with a required positional,
// a checked option and a flag.
std::string MessageFor(const std::vector<std::string>& arguments) {
    CLI::App app;
    app.require_subcommand(1);
    app.allow_windows_style_options(false);
    app.fallthrough();
    bool quiet = false;
    app.add_flag("-q,--quiet", quiet);
    std::string bars, module;
    int last = 0;
    bool summary = false;
    CLI::App* engine = app.add_subcommand("engine");
    engine->add_option("bars", bars)->required();
    engine->add_option("--last", last)
        ->check(CLI::Validator(
            [](std::string& text) { return text == "0" ? std::string("must be 1 or more") : std::string(); },
            "N"));
    engine->add_option("--module", module);
    engine->add_flag("--summary", summary);
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());  // CLI11 parses from the back
    const CLI::App* named = nullptr;
    for (const std::string& argument : arguments)
        if (argument == "engine") named = engine;
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        return UsageMessage(error, arguments, named);
    }
    return "(accepted)";
}

const Row kRows[] = {
    {"no_subcommand", {}, "name a subcommand: call, engine or scan"},
    {"unknown_subcommand", {"sell"}, "unknown subcommand 'sell': call, engine or scan"},
    {"missing_positional", {"engine"}, "missing the bar file"},
    {"extra_argument", {"engine", "a.csv", "b.csv"}, "unexpected argument 'b.csv'"},
    {"unknown_option", {"engine", "a.csv", "--width"}, "unknown option --width"},
    {"mistyped_option", {"engine", "a.csv", "--lst"}, "unknown option --lst (did you mean --last?)"},
    {"mistyped_option_and_value",
     {"engine", "a.csv", "--lst", "5"},
     "unknown option --lst (did you mean --last?)"},
    {"mistyped_option_before_bars",
     {"engine", "--lst", "5", "a.csv"},
     "unknown option --lst (did you mean --last?)"},
    {"mistyped_option_with_equals",
     {"engine", "a.csv", "--sumary=1"},
     "unknown option --sumary (did you mean --summary?)"},
    {"mistyped_global_flag",
     {"engine", "a.csv", "--quite"},
     "unknown option --quite (did you mean --quiet?)"},
    {"option_without_value", {"engine", "a.csv", "--module"}, "--module needs a value"},
    {"check_refuses", {"engine", "a.csv", "--last", "0"}, "--last must be 1 or more"},
};

class UsageMessageTest : public testing::TestWithParam<Row> {};

TEST_P(UsageMessageTest, InTheToolsWords) { EXPECT_EQ(MessageFor(GetParam().arguments), GetParam().message); }

std::string RowName(const testing::TestParamInfo<Row>& row) { return row.param.name; }

INSTANTIATE_TEST_SUITE_P(Cli11, UsageMessageTest, testing::ValuesIn(kRows), RowName);

}  // namespace
}  // namespace rarere::tool

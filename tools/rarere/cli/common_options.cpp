/*
 * Registers the option groups that several subcommands take and builds the check for their whole
 * numbers. The Add functions hand the parser references into the caller's variables, so nothing is
 * set until the command line is parsed, and those variables must still exist then. The checks
 * answer with text: an empty string accepts the word, anything else is the error.
 */
#include "cli/common_options.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "bars/bars.h"
#include "module/module_exports.h"
#include "output/csv_style.h"

namespace rarere::tool {

void AddBarFileOptions(CLI::App& command, ReadOptions& options) {
    command.add_flag("--decimal-comma", options.decimalComma,
                     "the prices have a decimal comma (104,06). Found by itself when the separator is ';' "
                     "and a price near the top of the file has a comma; give this when none does there");
    // Kept so that --month-first can exclude it: both write dayMonth, so giving the two together
    // is a parse error instead of the last one winning.
    auto* dayFirst = command.add_flag_callback(
        "--day-first", [&options] { options.dayMonth = DayMonthOrder::kDayFirst; },
        "dates with slashes and the year last are day/month/year (19/08/2004). Found by itself when a "
        "day above 12 shows it; give this when no date in the file does");
    command
        .add_flag_callback(
            "--month-first", [&options] { options.dayMonth = DayMonthOrder::kMonthFirst; },
            "dates with slashes and the year last are month/day/year (08/19/2004); found by itself likewise")
        ->excludes(dayFirst);
}

// The check runs before the option's function, which can therefore ignore what CsvStyleNamed
// returns.
void AddCsvStyleOption(CLI::App& command, CsvStyle& style) {
    command
        .add_option_function<std::string>(
            "--csv-style", [&style](const std::string& name) { CsvStyleNamed(name, style); },
            "the CSV written: comma (default: ',' between cells, decimal points) or semicolon (';' and "
            "decimal commas, as German or French Excel opens it)")
        ->check(CLI::Validator(
            [](std::string& name) {
                // Scratch: the check needs only the yes or no, and style is left for the option's
                // function to fill.
                CsvStyle ignored;
                return CsvStyleNamed(name, ignored) ? std::string()
                                                    : "must be comma or semicolon, not '" + name + "'";
            },
            "comma|semicolon"));
}

// Without a DLL to load, modulePath keeps the caller's value and a lookup of --module finds no
// option.
void AddModuleOption(CLI::App& command, std::string& modulePath) {
    if (kLoadsDll)
        command.add_option("--module", modulePath, "RARere.dll to load (default: the one beside rarere.exe)");
    else
        (void)modulePath;
}

CLI::Validator WholeNumber(std::int32_t minimum, std::optional<std::int32_t> maximum) {
    const std::string range = maximum ? std::to_string(minimum) + " to " + std::to_string(*maximum)
                                      : std::to_string(minimum) + " or more";
    // The options are 32-bit: a larger number is out of range, not a failed conversion.
    const std::int32_t highest = maximum.value_or(std::numeric_limits<std::int32_t>::max());
    // Captured by value, because the validator is used long after this function has returned.
    return CLI::Validator(
        [minimum, highest, range](std::string& text) -> std::string {
            // Wider than the options, so 3000000000 still converts and is then refused by the
            // comparison with highest.
            std::int64_t value = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            // The conversion must use up the whole text: "12x" stops at the x, and "" or "+5"
            // converts nothing. Digits that overflow even 64 bits are still a whole number and go
            // on to the range tests.
            if (end != text.data() + text.size() ||
                (ec != std::errc() && ec != std::errc::result_out_of_range))
                return "must be a whole number, not '" + text + "'";
            const bool huge = ec == std::errc::result_out_of_range;
            // On overflow value stays 0, so the sign is taken from the text: with minimum 0,
            // -99999999999999999999 is caught by its '-'.
            if (value < minimum || (huge && text[0] == '-')) return "must be " + range;
            if (value > highest || huge)
                return "must be " + std::to_string(minimum) + " to " + std::to_string(highest);
            return {};
        },
        "N: " + range);
}

}  // namespace rarere::tool

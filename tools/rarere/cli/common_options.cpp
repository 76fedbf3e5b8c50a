#include "cli/common_options.h"

#include <charconv>

#include "bars/bars.h"
#include "module/driver.h"

namespace rarere::tool {

void AddBarFileOptions(CLI::App& command, ReadOptions& options) {
    command.add_flag("--decimal-comma", options.decimalComma,
                     "the prices have a decimal comma (104,06). Found by itself when the separator is ';' "
                     "and a price near the top of the file has a comma; give this when none does there");
}

void AddModuleOption(CLI::App& command, std::string& modulePath) {
    if (DriverIsDll())
        command.add_option("--module", modulePath, "RARere.dll to load (default: the one beside rarere.exe)");
    else
        (void)modulePath;
}

CLI::Validator WholeNumber(long minimum, std::optional<long> maximum) {
    const std::string range = maximum ? std::to_string(minimum) + " to " + std::to_string(*maximum)
                                      : std::to_string(minimum) + " or more";
    return CLI::Validator(
        [minimum, maximum, range](std::string& text) -> std::string {
            long value = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (ec != std::errc() || end != text.data() + text.size())
                return "must be a whole number, not '" + text + "'";
            if (value < minimum || (maximum && value > *maximum)) return "must be " + range;
            return {};
        },
        "N: " + range);
}

}  // namespace rarere::tool

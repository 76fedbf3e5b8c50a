#include "cli/usage_message.h"

#include <string_view>

namespace rarere::tool {
namespace {

// CLI11's wordings (2.1).
constexpr std::string_view kSubcommandRequired = "A subcommand is required";
constexpr std::string_view kNotExpected[] = {"The following argument was not expected: ",
                                             "The following arguments were not expected: "};
constexpr std::string_view kIsRequired = " is required";   // NAME is required
constexpr std::string_view kOneRequired = ": 1 required";  // --NAME: 1 required NAME:TYPE missing
constexpr std::string_view kOptionSeparator = ": ";        // --NAME: what the check said

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string MissingSubcommand(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments)
        if (!StartsWith(argument, "-")) return "unknown subcommand '" + argument + "': call, engine or scan";
    return "name a subcommand: call, engine or scan";
}

// The words CLI11 could not place, the first one named.
std::string NotExpected(std::string_view extras, const CLI::App* named) {
    const std::string first(extras.substr(0, extras.find(' ')));
    if (StartsWith(first, "-")) return "unknown option " + first;
    return "unexpected argument '" + first + "'" + (named ? "" : " (no subcommand of that name)");
}

std::string Missing(const std::string& name) {
    if (name == "bars") return "missing the bar file";
    if (name == "files") return "missing the bar files or folders to scan";
    if (name == "export") return "missing the name of the function to call";
    return "missing " + name;
}

}  // namespace

std::string UsageMessage(const CLI::ParseError& error, const std::vector<std::string>& arguments,
                         const CLI::App* named) {
    const std::string message = error.what();
    if (StartsWith(message, kSubcommandRequired)) return MissingSubcommand(arguments);
    for (std::string_view prefix : kNotExpected)
        if (StartsWith(message, prefix))
            return NotExpected(std::string_view(message).substr(prefix.size()), named);
    if (const auto at = message.find(kIsRequired);
        at != std::string::npos && at + kIsRequired.size() == message.size())
        return Missing(message.substr(0, at));
    if (const auto at = message.find(kOneRequired); at != std::string::npos)
        return message.substr(0, at) + " needs a value";
    if (const auto at = message.find(kOptionSeparator); StartsWith(message, "-") && at != std::string::npos)
        return message.substr(0, at) + " " + message.substr(at + kOptionSeparator.size());
    return message;
}

}  // namespace rarere::tool

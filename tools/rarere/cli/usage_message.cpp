/*
 * Turns a CLI11 parse error into the tool's own wording by recognising the text of the parser's
 * message. UsageMessage tries the known wordings in a fixed order and hands each match to a
 * helper; a message that matches none is returned as it came. The words the user typed supply what
 * the parser's text lacks, such as their order, and the subcommand's options supply spelling
 * suggestions.
 */
#include "cli/usage_message.h"

#include <algorithm>
#include <string_view>

namespace rarere::tool {
namespace {

// CLI11's wordings (2.1).
constexpr std::string_view kSubcommandRequired = "A subcommand is required";
constexpr std::string_view kNotExpected[] = {"The following argument was not expected: ",
                                             "The following arguments were not expected: "};
// Counts only at the very end of a message.
constexpr std::string_view kIsRequired = " is required";   // NAME is required
constexpr std::string_view kOneRequired = ": 1 required";  // --NAME: 1 required NAME:TYPE missing
constexpr std::string_view kOptionSeparator = ": ";        // --NAME: what the check said

// substr stops at the end of the text, so a text shorter than the prefix simply compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string MissingSubcommand(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments)
        if (!StartsWith(argument, "-")) return "unknown subcommand '" + argument + "': call, engine or scan";
    return "name a subcommand: call, engine or scan";
}

// Edits (insertions, deletions, changes) between two words.
std::size_t Distance(std::string_view a, std::string_view b) {
    // One row of the edit-distance table, updated in place: before pass i, row[j] is the distance
    // from the first i - 1 letters of a to the first j of b. Swapped letters cost two edits, so
    // "lsat" is 2 away from "last".
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten, as it is the diagonal neighbour of the next column.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The long option of `named` (or of the commands above it) nearest to a
// mistyped one, within an edit or two; empty when none is that near.
std::string NearestOption(std::string_view typed, const CLI::App* named) {
    if (!StartsWith(typed, "--")) return {};
    // Without a '=', find gives npos, and npos - 2 is still a count past the end, so the whole
    // rest is taken; "--last=5" gives "last".
    const std::string_view word = typed.substr(2, typed.find('=') - 2);
    // Short words get one edit, or unrelated ones would match: "--chrat" (5 letters, 2 edits)
    // suggests --chart, but "--lsat" (4 letters) suggests nothing.
    const std::size_t most = word.size() >= 5 ? 2 : 1;
    std::string nearest;
    // One above the limit, so the strict comparison below accepts exactly up to most. On a tie the
    // first found stays, and the subcommand's own options come before its parent's.
    std::size_t best = most + 1;
    for (const CLI::App* app = named; app; app = app->get_parent())
        for (const CLI::Option* option : app->get_options())
            for (const std::string& name : option->get_lnames())
                if (const std::size_t d = Distance(word, name); d < best) {
                    best = d;
                    nearest = "--" + name;
                }
    return nearest;
}

// The words CLI11 could not place (it lists them in no order to rely on):
// the first option among them as typed, else the first word.
std::string NotExpected(std::string_view extras, const std::vector<std::string>& arguments,
                        const CLI::App* named) {
    // Views into extras, so the caller's message must outlive them.
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < extras.size();) {
        const std::size_t end = std::min(extras.find(' ', at), extras.size());
        if (end > at) words.push_back(extras.substr(at, end - at));
        at = end + 1;
    }
    const std::string* option = nullptr;
    const std::string* word = nullptr;
    // Walks the arguments, not the parser's list, to get the order in which they were typed.
    for (const std::string& argument : arguments)
        if (std::find(words.begin(), words.end(), argument) != words.end()) {
            if (!option && StartsWith(argument, "-")) option = &argument;
            if (!word) word = &argument;
        }
    if (option) {
        // Drops an attached value, so "--lats=5" is reported as --lats.
        const std::string name = option->substr(0, option->find('='));
        const std::string nearest = NearestOption(name, named);
        return "unknown option " + name + (nearest.empty() ? "" : " (did you mean " + nearest + "?)");
    }
    // An argument containing a space was split above and may match no typed word; its first piece
    // is then shown.
    const std::string first = word ? *word : words.empty() ? std::string() : std::string(words.front());
    return "unexpected argument '" + first + "'" + (named ? "" : " (no subcommand of that name)");
}

// The names compared are those the positional arguments were registered with; any other name, such
// as an option's, is shown unchanged.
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
    // Must come before the " is required" test, which this message also satisfies: it would become
    // "missing A subcommand".
    if (StartsWith(message, kSubcommandRequired)) return MissingSubcommand(arguments);
    for (std::string_view prefix : kNotExpected)
        if (StartsWith(message, prefix))
            return NotExpected(std::string_view(message).substr(prefix.size()), arguments, named);
    if (const auto at = message.find(kIsRequired);
        at != std::string::npos && at + kIsRequired.size() == message.size())
        return Missing(message.substr(0, at));
    // Must come before the separator test, since this wording contains ": " too: "--last: 1
    // required N missing" becomes "--last needs a value".
    if (const auto at = message.find(kOneRequired); at != std::string::npos)
        return message.substr(0, at) + " needs a value";
    // Only a message that opens with an option loses its colon: "--last: must be 1" becomes
    // "--last must be 1".
    if (const auto at = message.find(kOptionSeparator); StartsWith(message, "-") && at != std::string::npos)
        return message.substr(0, at) + " " + message.substr(at + kOptionSeparator.size());
    return message;
}

}  // namespace rarere::tool

// The options every command that reads bar files shares.
#include "bars.h"
#include "commands.h"

namespace rarere::tool {

const char* const kBarsFileHelp =
    "CSV file of bars ('-': stdin): a header row naming close (and high, low for the engine), "
    "optionally open and a date, time, datetime or timestamp column";

void AddBarFileOptions(CLI::App& command, ReadOptions& options) {
    command.add_flag("--decimal-comma", options.decimalComma,
                     "prices are written with a decimal comma (104,06). Found by itself when the\n"
                     "separator is ';' and the first price with a mark has a comma; give this when\n"
                     "it is not (e.g. the first prices are whole numbers)");
}

}  // namespace rarere::tool

// The options every command that reads bar files shares.
#include "bars.h"
#include "commands.h"

namespace rarere::tool {

void AddBarFileOptions(CLI::App& command, ReadOptions& options) {
    command.add_flag("--decimal-comma", options.decimalComma,
                     "prices are written with a decimal comma (104,06). Found by itself when the\n"
                     "separator is ';' and the first price with a mark has a comma; give this when\n"
                     "it is not (e.g. the first prices are whole numbers)");
}

}  // namespace rarere::tool

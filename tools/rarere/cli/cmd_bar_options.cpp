// The options every command that reads bar files shares.
#include <filesystem>

#include "bars/bars.h"
#include "cli/commands.h"
#include "cli/phase_progress.h"

namespace rarere::tool {

Bars ReadBarsWithProgress(const std::string& path, ReadOptions options) {
    std::error_code ec;
    // The error_code overload does not throw, so a path whose size cannot be read still gets as
    // far as ReadBars; like stdin, it then has a progress total of 0.
    const std::uint64_t size = path == "-" ? 0 : std::filesystem::file_size(path, ec);
    PhaseProgress reading("reading", ec ? 0 : size, "B");
    // The callback refers to the local progress object, so it is set on this function's own copy
    // of the options and never reaches the caller's.
    options.bytesRead = [&reading](std::uint64_t bytes) { reading.Update(bytes); };
    return ReadBars(path, options);
}

void AddBarFileOptions(CLI::App& command, ReadOptions& options) {
    command.add_flag("--decimal-comma", options.decimalComma,
                     "the prices have a decimal comma (104,06). Found by itself when the separator is ';' "
                     "and a price near the top of the file has a comma; give this when none does there");
}

}  // namespace rarere::tool

/*
 * Reads a bar file while reporting the bytes read; the phase object outlives the ReadBars call
 * that reports to it, and ends the phase even on an exception.
 */
#include "cli/read_with_progress.h"

#include <filesystem>

#include "cli/phase_progress.h"
#include "support/file_names.h"

namespace rarere::tool {

Bars ReadBarsWithProgress(const std::string& path, ReadOptions options) {
    std::error_code ec;
    // Stdin has no size, and a failed lookup counts as total 0 without being reported here.
    const std::uint64_t size = path == "-" ? 0 : std::filesystem::file_size(PathOf(path), ec);
    PhaseProgress reading("reading", ec ? 0 : size, "B");
    options.bytesRead = [&reading](std::uint64_t bytes) { reading.Update(bytes); };
    return ReadBars(path, options);
}

}  // namespace rarere::tool

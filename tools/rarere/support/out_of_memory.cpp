#include "support/out_of_memory.h"

#include <cstdio>

namespace rarere::tool {
namespace {

// Measured on 14,000,000 one-minute bars (docs/performance.md): the peak
// of an engine run, which holds the bars, the engine's series and the
// copies written from them, over the bar count.
constexpr std::uint64_t kRunBytesPerBar = 170;

std::string Gigabytes(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
    return text;
}

}  // namespace

std::uint64_t RunBytes(std::uint64_t bars) { return bars * kRunBytesPerBar; }

std::string OutOfMemoryMessage(const std::string& path, std::uint64_t barsRead, std::uint64_t barsInFile) {
    const std::string advice = "free some memory, or run on a part of the file (its last years)";
    if (path.empty()) return "out of memory; " + advice;
    const std::uint64_t bars = barsInFile > barsRead ? barsInFile : barsRead;
    return path + ": out of memory after reading " + std::to_string(barsRead) + " bars" +
           (bars > barsRead ? " of about " + std::to_string(bars) : std::string()) +
           "; a run over them needs about " + Gigabytes(RunBytes(bars)) + "; " + advice;
}

}  // namespace rarere::tool

#include "support/out_of_memory.h"

#include <cstdio>

#include "support/counted.h"

namespace rarere::tool {
namespace {

// Measured on 14,000,000 one-minute bars (docs/performance.md): the peak
// of an engine run, which holds the bars, the engine's series and the
// copies written from them, over the bar count.
constexpr std::uint64_t kRunBytesPerBar = 170;

// A 32-bit program (rarere.exe) runs out of address space, not of memory:
// about 3.5 GB of it are usable on 64-bit Windows (large-address-aware),
// about 1.7 GB on 32-bit Windows; the module, the tool and the gaps
// between their blocks take the rest.
constexpr bool kAddressSpaceBound = sizeof(void*) == 4;
constexpr double kUsableAddressSpace64 = 3.5e9, kUsableAddressSpace32 = 1.7e9;

std::string MillionBars(double bytes) {
    char text[48];
    std::snprintf(text, sizeof text, "%.0f million bars", bytes / static_cast<double>(kRunBytesPerBar) / 1e6);
    return text;
}

// What to do about it.
std::string Advice() {
    if (!kAddressSpaceBound) return "free some memory, or run on a part of the file (its last years)";
    return "rarere.exe is a 32-bit program, so its address space is the limit, not the free memory: about " +
           MillionBars(kUsableAddressSpace64) + " fit on 64-bit Windows, about " +
           MillionBars(kUsableAddressSpace32) +
           " on 32-bit Windows; run the native 64-bit rarere, or on a part of the file (its last years)";
}

std::string Gigabytes(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
    return text;
}

}  // namespace

std::uint64_t RunBytes(std::uint64_t bars) { return bars * kRunBytesPerBar; }

std::string OutOfMemoryMessage(const std::string& path, std::uint64_t barsRead, std::uint64_t barsInFile) {
    const std::string advice = Advice();
    if (path.empty()) return "out of memory; " + advice;
    const std::uint64_t bars = barsInFile > barsRead ? barsInFile : barsRead;
    return path + ": out of memory after reading " + std::to_string(barsRead) + " bars" +
           (bars > barsRead ? " of about " + std::to_string(bars) : std::string()) +
           "; a run over them needs about " + Gigabytes(RunBytes(bars)) + "; " + advice;
}

std::string EngineOutOfMemoryMessage(const std::string& path, std::uint64_t bars) {
    return path + ": out of memory: the engine's run over its " + Counted(bars, "bar") + " needs about " +
           Gigabytes(RunBytes(bars)) + "; " + Advice();
}

}  // namespace rarere::tool

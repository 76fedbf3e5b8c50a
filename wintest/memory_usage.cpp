/*
 * Walks the process's address space region by region, adding up the committed private ones, then
 * asks the system for its own two counters. When that query fails, both counters stay 0.
 */
#include "memory_usage.h"

#include <windows.h>
#include <psapi.h>

namespace wintest {

MemoryUsage MeasureMemory() {
    MemoryUsage usage{0, 0, 0};
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    auto* at = static_cast<unsigned char*>(info.lpMinimumApplicationAddress);
    MEMORY_BASIC_INFORMATION region;
    while (at < info.lpMaximumApplicationAddress &&
           VirtualQuery(at, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            usage.committedPrivate += region.RegionSize;
        // The next query starts where this region ends; free regions are reported too, so the walk
        // crosses gaps.
        at = static_cast<unsigned char*>(region.BaseAddress) + region.RegionSize;
    }
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                             sizeof counters)) {
        usage.pagefileUsage = counters.PagefileUsage;
        usage.privateUsage = counters.PrivateUsage;
    }
    return usage;
}

}  // namespace wintest

// How much memory the process holds, two ways: the committed private pages
// a walk of the address space finds, and the system's private-usage count.
#pragma once

#include <cstddef>

namespace wintest {

struct MemoryUsage {
    std::size_t committedPrivate;  // VirtualQuery walk: MEM_COMMIT, MEM_PRIVATE
    std::size_t pagefileUsage;     // GetProcessMemoryInfo: the commit charge
    std::size_t privateUsage;      // the same, where the system counts it (0 under Wine)
};

MemoryUsage MeasureMemory();

}  // namespace wintest

// An engine pass and the eleven accessors after it, as the host calls them.
#pragma once

#include <cstdint>
#include <vector>

#include "host_data.h"
#include "module.h"

namespace wintest {

struct Delivered {
    std::int32_t returned[kExportCount] = {};
    std::vector<std::uint32_t> series[kExportCount];
};

// FORZQ2 on `call`, then every accessor with the same record.
Delivered PassAndDeliver(const LoadedModule& module, PlainCall& call);

// Every accessor returned its first valid index, wrote every element and
// delivered what `reference` holds.
void ExpectDelivered(const Delivered& got, const Delivered& reference, const char* when);

long long KiB(std::size_t bytes);

}  // namespace wintest

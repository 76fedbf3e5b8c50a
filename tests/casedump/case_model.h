// What the case runner knows about the module: the seventeen exports by
// name, and one call described independently of how a build lays out the
// record. Each build supplies an Invoker that turns a CaseCall into the
// host's record and calls the export.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/exports_table.h"

namespace casedump {

// One bar as the cases describe it; the invoker places the fields at their
// offsets in a 32-byte record and fills the rest with junk.
struct Bar {
    float high;
    float low;
    float close;
};

// The exports in the order of the export table: Export::MYMACLOSE ...
enum class Export : int {
#define CASEDUMP_ENUM(name, ...) name,
    RARERE_EXPORT_TABLE(CASEDUMP_ENUM, CASEDUMP_ENUM)
#undef CASEDUMP_ENUM
};

constexpr int kExportCount = rarere::kExportCount;

// The plain name ("MYMACLOSE"); the DLL exports it as "_MYMACLOSE@4".
const char* ExportName(Export which);

// A call as the host makes it. Null argument pointers are absent arguments.
struct CaseCall {
    std::int32_t barCount;
    const Bar* bars;         // at least the bars the export may read
    std::size_t barsLength;  // how many bars `bars` holds
    std::int32_t arg1Start;
    const float* arg1;
    const float* arg2;
    const float* arg3;
    float* result;  // the host's buffer
};

using Invoker = std::int32_t (*)(Export which, const CaseCall& call);

// The fill the host leaves in result buffers: a signalling NaN pattern that
// no export computes. Only ever moved as bits, never loaded as a float.
constexpr std::uint32_t kResultFill = 0x7fa5a5a5u;

}  // namespace casedump

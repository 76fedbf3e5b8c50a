/*
 * Runs the engine export and then the accessors on one record, and keeps each return value with
 * the series it wrote, so that a later run can be compared with an earlier one.
 */
#include "engine_calls.h"

#include "check.h"

namespace wintest {

Delivered PassAndDeliver(const LoadedModule& module, PlainCall& call) {
    Delivered out;
    module.functions[kFORZQ2](call.Record());
    for (int accessor = kFirstAccessor; accessor < kExportCount; ++accessor) {
        out.returned[accessor] = module.functions[accessor](call.Record());
        // Copied out at once: the next call.Record() refills this same buffer with kSentinel.
        out.series[accessor] = call.result;
    }
    return out;
}

void ExpectDelivered(const Delivered& got, const Delivered& reference, const char* when) {
    for (int accessor = kFirstAccessor; accessor < kExportCount; ++accessor) {
        WT_EXPECT(got.returned[accessor] == AccessorFirstValid(accessor), "%s: %s returned %d", when,
                  DecoratedName(accessor), got.returned[accessor]);
        // The series are compared as integers, so a NaN equals the same NaN and 0.0 differs from
        // -0.0.
        WT_EXPECT(got.series[accessor] == reference.series[accessor], "%s: %s delivered other values", when,
                  DecoratedName(accessor));
        for (std::uint32_t bits : got.series[accessor])
            if (bits == kSentinel) {
                // One report per accessor is enough; without the break a single short series could
                // use up the printed failures.
                Fail("%s: %s left elements unwritten", when, DecoratedName(accessor));
                break;
            }
    }
}

long long KiB(std::size_t bytes) { return static_cast<long long>(bytes / 1024); }

}  // namespace wintest

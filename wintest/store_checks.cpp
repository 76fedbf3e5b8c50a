// The store's failure to grow: a pass on a bar count whose seventeen arrays
// cannot all be had in a 32-bit address space reads no bar, gives back what
// it got and leaves the accessors refusing; a later pass works.
#include <cstring>
#include <vector>

#include "check.h"
#include "engine_calls.h"
#include "fault_trap.h"
#include "groups.h"
#include "guarded_memory.h"
#include "host_data.h"
#include "memory_usage.h"
#include "module.h"

namespace wintest {

void CheckStoreGrowthFailure(const std::string& dllPath) {
    LoadedModule module;
    if (!LoadModule(dllPath, module)) return;
    PlainCall call;
    call.SetBars(RandomWalk(9, 300, 60.0));
    const Delivered reference = PassAndDeliver(module, call);
    const MemoryUsage before = MeasureMemory();

    // 2^26 and 2^27 bars: a few arrays can be had before growth fails, and
    // they must be given back.
    for (std::int32_t huge : {1 << 28, 1 << 26, 1 << 27, 1 << 29, 0x7fffffff}) {
        // Neither bars nor result may be touched: both point at a no-access page.
        unsigned char record[kRecordSize];
        LayOutRecord(record, {huge, NoAccessPage(), -1, nullptr, nullptr, nullptr,
                              const_cast<float*>(NoAccessPage())});
        const MemoryUsage beforePass = MeasureMemory();
        for (int which = kFORZQ2; which < kExportCount; ++which) {
            std::int32_t returned = 0;
            Fault fault;
            const ExportFunction function = module.functions[which];
            if (!Trapped([&] { returned = function(record); }, fault)) {
                Fail("%s with barCount %d: %s", DecoratedName(which), huge, DescribeFault(fault).c_str());
                continue;
            }
            WT_EXPECT(returned == -1, "%s with barCount %d after the failed pass returned %d",
                      DecoratedName(which), huge, returned);
        }
        const MemoryUsage afterPass = MeasureMemory();
        Note("barCount %d: committed private %lld KiB before the pass, %lld KiB after", huge,
             KiB(beforePass.committedPrivate), KiB(afterPass.committedPrivate));
        WT_EXPECT(afterPass.committedPrivate <= beforePass.committedPrivate + (1u << 20),
                  "barCount %d: %lld KiB more committed after the failed growth", huge,
                  KiB(afterPass.committedPrivate - beforePass.committedPrivate));

        // The old pass's 300 bars are gone: the store is empty.
        for (int accessor = kFirstAccessor; accessor < kExportCount; ++accessor) {
            WT_EXPECT(module.functions[accessor](call.Record()) == -1,
                      "%s with 300 bars after the failed pass did not refuse", DecoratedName(accessor));
            for (std::uint32_t bits : call.result)
                if (bits != kSentinel) {
                    Fail("%s wrote into a refused call's result", DecoratedName(accessor));
                    break;
                }
            PlainCall empty;
            WT_EXPECT(module.functions[accessor](empty.Record()) == AccessorFirstValid(accessor),
                      "%s with 0 bars after the failed pass: the counters are not 0",
                      DecoratedName(accessor));
        }
        ExpectDelivered(PassAndDeliver(module, call), reference, "300-bar pass after the failed one");
    }
    const MemoryUsage after = MeasureMemory();
    Note("committed private memory: %lld KiB at the start, %lld KiB at the end", KiB(before.committedPrivate),
         KiB(after.committedPrivate));
}

}  // namespace wintest

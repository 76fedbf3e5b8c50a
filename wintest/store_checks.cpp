// The store's failure to grow, and the module's life cycle: a pass on a bar
// count whose seventeen arrays cannot all be had in a 32-bit address space
// reads no bar and leaves accessors refusing; a later pass works. Loading,
// using and unloading the module a thousand times leaves no memory behind.
#include <cstring>
#include <vector>

#include "check.h"
#include "fault_trap.h"
#include "groups.h"
#include "guarded_memory.h"
#include "host_data.h"
#include "memory_usage.h"
#include "module.h"

namespace wintest {
namespace {

struct Delivered {
    std::int32_t returned[kExportCount] = {};
    std::vector<std::uint32_t> series[kExportCount];
};

// FORZQ2 on `call`, then every accessor with the same record.
Delivered PassAndDeliver(const LoadedModule& module, PlainCall& call) {
    Delivered out;
    module.functions[kFORZQ2](call.Record());
    for (int accessor = kFirstAccessor; accessor < kExportCount; ++accessor) {
        out.returned[accessor] = module.functions[accessor](call.Record());
        out.series[accessor] = call.result;
    }
    return out;
}

void ExpectDelivered(const Delivered& got, const Delivered& reference, const char* when) {
    for (int accessor = kFirstAccessor; accessor < kExportCount; ++accessor) {
        WT_EXPECT(got.returned[accessor] == AccessorFirstValid(accessor), "%s: %s returned %d", when,
                  DecoratedName(accessor), got.returned[accessor]);
        WT_EXPECT(got.series[accessor] == reference.series[accessor], "%s: %s delivered other values", when,
                  DecoratedName(accessor));
        for (std::uint32_t bits : got.series[accessor])
            if (bits == kSentinel) {
                Fail("%s: %s left elements unwritten", when, DecoratedName(accessor));
                break;
            }
    }
}

long long KiB(std::size_t bytes) { return static_cast<long long>(bytes / 1024); }

}  // namespace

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
            WT_EXPECT(returned == -1, "%s with barCount %d after the failed pass returned %d", DecoratedName(which),
                      huge, returned);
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
                      "%s with 0 bars after the failed pass: the counters are not 0", DecoratedName(accessor));
        }
        ExpectDelivered(PassAndDeliver(module, call), reference, "300-bar pass after the failed one");
    }
    const MemoryUsage after = MeasureMemory();
    Note("committed private memory: %lld KiB at the start, %lld KiB at the end", KiB(before.committedPrivate),
         KiB(after.committedPrivate));
}

void CheckLoadUnloadCycles(const std::string& dllPath) {
    constexpr int kRounds = 1000;
    constexpr int kWarmUp = 50;
    PlainCall call;
    call.SetBars(RandomWalk(10, 10000, 25.0));
    Delivered first;
    MemoryUsage warm{0, 0, 0};
    for (int round = 0; round < kRounds; ++round) {
        LoadedModule module;
        if (!LoadModule(dllPath, module)) return;
        WT_EXPECT(module.functions[kZQ_UPP](call.Record()) == -1,
                  "round %d: a freshly loaded module delivered before any pass", round);
        const Delivered got = PassAndDeliver(module, call);
        if (round == 0) first = got;
        ExpectDelivered(got, first, "a pass after reloading");
        WT_EXPECT(FreeLibrary(module.handle), "round %d: FreeLibrary failed", round);
        WT_EXPECT(GetModuleHandleA(WindowsPath(dllPath).c_str()) == nullptr,
                  "round %d: the module stayed loaded after FreeLibrary", round);
        if (FailureCount() > 0) return;
        if (round == kWarmUp - 1) warm = MeasureMemory();
    }
    const MemoryUsage end = MeasureMemory();
    const auto growth = [](std::size_t from, std::size_t to) { return static_cast<long long>(to) - static_cast<long long>(from); };
    Note("%d rounds of load, 10000-bar pass, 11 accessors, unload", kRounds);
    Note("committed private memory: %lld KiB after %d rounds, %lld KiB after %d (%+lld KiB)",
         KiB(warm.committedPrivate), kWarmUp, KiB(end.committedPrivate), kRounds,
         growth(warm.committedPrivate, end.committedPrivate) / 1024);
    Note("commit charge:            %lld KiB after %d rounds, %lld KiB after %d (%+lld KiB)", KiB(warm.pagefileUsage),
         kWarmUp, KiB(end.pagefileUsage), kRounds, growth(warm.pagefileUsage, end.pagefileUsage) / 1024);
    Note("private usage:            %lld KiB after %d rounds, %lld KiB after %d (%+lld KiB)", KiB(warm.privateUsage),
         kWarmUp, KiB(end.privateUsage), kRounds, growth(warm.privateUsage, end.privateUsage) / 1024);
    // One round's store is 17 x 40000 bytes; a leak of even one array per
    // round would add some 37 MiB.
    constexpr long long kBound = 1 << 20;
    WT_EXPECT(growth(warm.committedPrivate, end.committedPrivate) <= kBound,
              "committed private memory grew by %lld KiB over %d rounds", growth(warm.committedPrivate, end.committedPrivate) / 1024,
              kRounds - kWarmUp);
    WT_EXPECT(growth(warm.pagefileUsage, end.pagefileUsage) <= kBound, "the commit charge grew by %lld KiB over %d rounds",
              growth(warm.pagefileUsage, end.pagefileUsage) / 1024, kRounds - kWarmUp);
    WT_EXPECT(growth(warm.privateUsage, end.privateUsage) <= kBound, "private usage grew by %lld KiB over %d rounds",
              growth(warm.privateUsage, end.privateUsage) / 1024, kRounds - kWarmUp);
}

}  // namespace wintest

// The module's life cycle: loading, using and unloading it a thousand times
// must leave no memory behind, and every load starts with an empty store.
#include "check.h"
#include "engine_calls.h"
#include "groups.h"
#include "host_data.h"
#include "memory_usage.h"
#include "module.h"

namespace wintest {

// Each round loads the module, checks that it is empty, runs one pass and unloads it; memory after
// 50 rounds is compared with memory after 1000. The warm-up keeps one-time allocations of the
// process out of the growth.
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
        // This must come before PassAndDeliver, which runs the pass that fills the store; -1 is
        // the answer expected when there is nothing to deliver.
        WT_EXPECT(module.functions[kZQ_UPP](call.Record()) == -1,
                  "round %d: a freshly loaded module delivered before any pass", round);
        const Delivered got = PassAndDeliver(module, call);
        if (round == 0) first = got;
        // In round 0 this compares the result with itself, but still tests the returned indices
        // and that the elements were written.
        ExpectDelivered(got, first, "a pass after reloading");
        // WT_EXPECT evaluates its condition once in any build, so the unload may stand inside it.
        WT_EXPECT(FreeLibrary(module.handle), "round %d: FreeLibrary failed", round);
        WT_EXPECT(GetModuleHandleA(WindowsPath(dllPath).c_str()) == nullptr,
                  "round %d: the module stayed loaded after FreeLibrary", round);
        // Stops at the first bad round, so one fault is not reported again round after round; the
        // memory figures are then not compared.
        if (FailureCount() > 0) return;
        if (round == kWarmUp - 1) warm = MeasureMemory();
    }
    const MemoryUsage end = MeasureMemory();
    // Converted to signed before subtracting: with std::size_t a shrinking figure would wrap to a
    // huge growth.
    const auto growth = [](std::size_t from, std::size_t to) {
        return static_cast<long long>(to) - static_cast<long long>(from);
    };
    Note("%d rounds of load, 10000-bar pass, 11 accessors, unload", kRounds);
    Note("committed private memory: %lld KiB after %d rounds, %lld KiB after %d (%+lld KiB)",
         KiB(warm.committedPrivate), kWarmUp, KiB(end.committedPrivate), kRounds,
         growth(warm.committedPrivate, end.committedPrivate) / 1024);
    Note("commit charge:            %lld KiB after %d rounds, %lld KiB after %d (%+lld KiB)",
         KiB(warm.pagefileUsage), kWarmUp, KiB(end.pagefileUsage), kRounds,
         growth(warm.pagefileUsage, end.pagefileUsage) / 1024);
    Note("private usage:            %lld KiB after %d rounds, %lld KiB after %d (%+lld KiB)",
         KiB(warm.privateUsage), kWarmUp, KiB(end.privateUsage), kRounds,
         growth(warm.privateUsage, end.privateUsage) / 1024);
    // One round's store is 18 arrays of 42,756 bytes (10,000 bars and the
    // room for appended ones) and its saved carries; a leak of even one
    // array per round would add some 41 MiB.
    constexpr long long kBound = 1 << 20;
    // 1 MiB over the 950 rounds after warm-up allows about 1,100 bytes a round. Shrinking passes,
    // and so does privateUsage where it is 0 at both ends.
    WT_EXPECT(growth(warm.committedPrivate, end.committedPrivate) <= kBound,
              "committed private memory grew by %lld KiB over %d rounds",
              growth(warm.committedPrivate, end.committedPrivate) / 1024, kRounds - kWarmUp);
    WT_EXPECT(growth(warm.pagefileUsage, end.pagefileUsage) <= kBound,
              "the commit charge grew by %lld KiB over %d rounds",
              growth(warm.pagefileUsage, end.pagefileUsage) / 1024, kRounds - kWarmUp);
    WT_EXPECT(growth(warm.privateUsage, end.privateUsage) <= kBound,
              "private usage grew by %lld KiB over %d rounds",
              growth(warm.privateUsage, end.privateUsage) / 1024, kRounds - kWarmUp);
}

}  // namespace wintest

/*
 * Gives the resume tests a handle on the module linked into the same program. LinkedExports hands
 * over its entry points, and LinkedHooks hands over functions that reach behind them to reload the
 * module, make store growth fail, run a pass straight into the module's store, or set the parked
 * budget.
 */
#include "linked_module.h"

#include <algorithm>
#include <cstdlib>

#include "engine/engine_pass.h"
#include "engine/store.h"
#include "host/exports.h"
#include "host/module_entry.h"

namespace rarere::resume {
namespace {

void* RefuseAllocation(std::size_t) { return nullptr; }
void ReleaseBlock(void* block) { std::free(block); }
constexpr HeapSeam kRefusingHeap{RefuseAllocation, ReleaseBlock};

bool Reload(EngineExports&) {
    OnProcessDetach();
    OnProcessAttach();
    return true;
}

// Every store's heap refuses while the bars grow past every store, the
// module's and the parked ones (any of them could take the pass).
std::int32_t FailGrowth(const EngineExports& exports, const std::vector<BarRecord>& bars) {
    std::int32_t largest = ModuleStore().capacity;
    for (const SeriesStore& parked : ModuleParkedStores().store) largest = std::max(largest, parked.capacity);
    std::vector<BarRecord> grown = bars;
    grown.resize(std::max<std::size_t>(grown.size(), static_cast<std::size_t>(largest) + 1), bars.back());
    ModuleStore().heap = &kRefusingHeap;
    for (SeriesStore& parked : ModuleParkedStores().store) parked.heap = &kRefusingHeap;
    CallRecord record{};
    record.barCount = static_cast<std::int32_t>(grown.size());
    record.bars = grown.data();
    exports.pass(&record);
    ModuleStore().heap = nullptr;
    for (SeriesStore& parked : ModuleParkedStores().store) parked.heap = nullptr;
    return record.barCount;
}

void WriteStore(const std::vector<BarRecord>& bars) {
    EnginePassLiteral(ModuleStore(), bars.data(), static_cast<std::int32_t>(bars.size()));
}

// Zero bytes does not mean an empty budget; it restores the default limit.
void ParkedBudget(std::uint64_t bytes) {
    ModuleParkedStores().budget = bytes != 0 ? bytes : kParkedBytesLimit;
}

}  // namespace

EngineExports LinkedExports() {
    return EngineExports{FORZQ2,
                         {
#define RARERE_ACCESSOR_FUNCTION(name, series, firstValid) name,
                             RARERE_ACCESSOR_LIST(RARERE_ACCESSOR_FUNCTION)
#undef RARERE_ACCESSOR_FUNCTION
                         },
                         true};
}

ModuleHooks LinkedHooks() { return ModuleHooks{Reload, FailGrowth, WriteStore, ParkedBudget}; }

}  // namespace rarere::resume

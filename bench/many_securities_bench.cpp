// Many securities' passes: the engine's entry that runs them side by side,
// one to a lane, against a loop of whole passes, each security with a store
// of its own grown beforehand, as engine_many and scan hold them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_bars.h"
#include "engine/engine_pass.h"
#include "engine/many_securities.h"
#include "engine/store.h"
#include "simd/cpu_level.h"

namespace rarere {
namespace {

constexpr int kSecurities = 64;

// kSecurities random walks of `bars` bars each, and their stores.
struct Securities {
    explicit Securities(int bars) : stores(kSecurities, SeriesStore{}) {
        for (int k = 0; k < kSecurities; ++k) {
            walks.push_back(bench::RandomWalk(bars, static_cast<std::uint64_t>(k + 1)));
            EnsureCapacity(stores[k], bars);
        }
        for (int k = 0; k < kSecurities; ++k)
            passes.push_back(SecurityPass{&stores[k], walks[k].data(), bars, false});
    }
    ~Securities() {
        for (SeriesStore& store : stores) ResetStore(store);
    }
    std::vector<std::vector<BarRecord>> walks;
    std::vector<SeriesStore> stores;
    std::vector<SecurityPass> passes;
};

void CountSecurities(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kSecurities);
    state.counters["bars"] = static_cast<double>(state.range(0));
}

// The entry with the lanes given as argument 1 (0 chosen, 4, 8).
void BM_EngineMany(benchmark::State& state) {
    if (!KernelLevelAtLeast(KernelLevel::Avx2) && state.range(1) != 0) {
        state.SkipWithError("AVX2, which the lanes need, not supported here");
        return;
    }
    Securities all(static_cast<int>(state.range(0)));
    const auto lanes = static_cast<EngineStretches>(state.range(1));
    EngineManyCounts counts;
    for (auto _ : state) {
        EnginePassManyWith(all.passes.data(), kSecurities, lanes, counts);
        benchmark::ClobberMemory();
    }
    state.counters["lanes"] = counts.lanes;
    state.counters["alone"] = counts.alone;
    CountSecurities(state);
}

// The loop it replaces: EnginePass on each security in turn.
void BM_EngineManyLoop(benchmark::State& state) {
    Securities all(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (const SecurityPass& pass : all.passes)
            benchmark::DoNotOptimize(EnginePass(*pass.store, pass.bars, pass.barCount));
        benchmark::ClobberMemory();
    }
    CountSecurities(state);
}

void ManySizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"bars", "lanes"});
    for (int bars : {300, 1000, 3000, 5000})
        for (int lanes : {0, 4, 8}) b->Args({bars, lanes});
}

void LoopSizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"bars"});
    for (int bars : {300, 1000, 3000, 5000}) b->Args({bars});
}

BENCHMARK(BM_EngineMany)->Apply(ManySizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineManyLoop)->Apply(LoopSizes)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace rarere

// The whole fast pass at the bar counts where its schedule changes, beside
// the literal pass at a few of them: one bar at a time below 2,048 bars,
// stretches side by side above; counts whose stretches start a multiple of
// 4 KiB apart in the bar records (2^20, 999,744 bars at four stretches: the
// float arrays too); 1,000,000 and 1,000,512; and past the last-level
// cache up to 4,000,000. It uses only EnginePass, EnginePassLiteral and the
// store, so that the same file builds against an older tree for a
// comparison of two builds, pinned and run in turn.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_bars.h"
#include "engine/engine_pass.h"
#include "pass_sizes.h"

namespace rarere::bench {
namespace {

// A pass on a store that an earlier pass of the same bars grew: what a
// chart pays for every later whole pass, its arrays' pages already there.
template <bool (*Pass)(SeriesStore&, const BarRecord*, std::int32_t)>
void WholePass(benchmark::State& state) {
    const auto count = static_cast<std::int32_t>(state.range(0));
    const std::vector<BarRecord> bars = RandomWalk(count);
    SeriesStore store{};
    benchmark::DoNotOptimize(Pass(store, bars.data(), count));
    for (auto _ : state) benchmark::DoNotOptimize(Pass(store, bars.data(), count));
    ResetStore(store);
    state.SetItemsProcessed(state.iterations() * count);
}

// A pass on a fresh store: the growth, the first touch of every page the
// pass writes and the release, as the first pass of a chart pays them.
void FreshPass(benchmark::State& state) {
    const auto count = static_cast<std::int32_t>(state.range(0));
    const std::vector<BarRecord> bars = RandomWalk(count);
    for (auto _ : state) {
        SeriesStore store{};
        benchmark::DoNotOptimize(EnginePass(store, bars.data(), count));
        ResetStore(store);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void FastCounts(benchmark::internal::Benchmark* b) {
    b->ArgName("bars");
    for (int bars : kPassSizes) b->Arg(bars);
}

void FreshCounts(benchmark::internal::Benchmark* b) {
    b->ArgName("bars");
    for (int bars : {100000, 262144, 1000000, 4000000}) b->Arg(bars);
}

void LiteralCounts(benchmark::internal::Benchmark* b) {
    b->ArgName("bars");
    for (int bars : {300, 1000, 3000, 100000, 1000000}) b->Arg(bars);
}

BENCHMARK(WholePass<EnginePass>)->Name("BM_Pass")->Apply(FastCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(FreshPass)->Name("BM_PassFresh")->Apply(FreshCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(WholePass<EnginePassLiteral>)
    ->Name("BM_PassLiteral")
    ->Apply(LiteralCounts)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace rarere::bench

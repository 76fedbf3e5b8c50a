// The yardsticks of the close averages (average_yardsticks.h) at the sizes
// of BM_MYMACLOSE: reading the closes only, and the running-sum average over
// packed floats at the period of BM_MYMACLOSE.
#include <benchmark/benchmark.h>

#include "average_yardsticks.h"
#include "bench_bars.h"

namespace rarere::bench {
namespace {

void BM_ReadCloses(benchmark::State& state) {
    Call call(RandomWalk(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        ReadClosesOnly(call.bars.data(), call.record.barCount, call.result.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RunningSumAverage(benchmark::State& state) {
    Call call(RandomWalk(static_cast<int>(state.range(0))));
    const auto period = static_cast<std::int32_t>(state.range(1));
    for (auto _ : state) {
        RunningSumAverage(call.closes.data(), call.record.barCount, period, call.result.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->ArgName("bars");
    for (int bars : {1000, 10000, 100000, 1000000}) b->Arg(bars);
}

void SizesAndWindows(benchmark::internal::Benchmark* b) {
    b->ArgNames({"bars", "window"});
    for (int bars : {1000, 10000, 100000, 1000000}) b->Args({bars, 20});
    b->Args({100000, 200});
}

BENCHMARK(BM_ReadCloses)->Apply(Sizes);
BENCHMARK(BM_RunningSumAverage)->Apply(SizesAndWindows);

}  // namespace
}  // namespace rarere::bench

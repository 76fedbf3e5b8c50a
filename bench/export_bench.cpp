// Every export at 1,000, 100,000 and 1,000,000 bars, the fast paths beside
// the literal code they replace, in bars per second (items_per_second).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>

#include "averages/close_average_literal.h"
#include "bench_bars.h"
#include "bar_read_yardstick.h"
#include "engine/bar_compare.h"
#include "engine/engine_pass.h"
#include "forecast/forecast_literal.h"
#include "host/exports.h"
#include "engine/store.h"
#include "simd/cpu_level.h"

namespace rarere::bench {
namespace {

constexpr int kForecastWindow = 14;
constexpr int kAveragePeriod = 20;

void CountBars(benchmark::State& state, std::int64_t bars) {
    state.SetItemsProcessed(state.iterations() * bars);
}

// Runs with the kernel level given as argument `argument` (0 scalar, 1 SSE2,
// 2 AVX2, 3 AVX-512), restoring the widest afterwards. A level the processor
// lacks is skipped with its name, not timed at a lower level.
struct ForcedLevel {
    explicit ForcedLevel(benchmark::State& state, int argument = 1) {
        const auto requested = static_cast<KernelLevel>(state.range(argument));
        if (SetKernelLevel(requested) != requested)
            state.SkipWithError((std::string(KernelLevelName(requested)) + " not supported here").c_str());
    }
    ~ForcedLevel() { SetKernelLevel(KernelLevel::Avx512); }
};

// FORCAST and MYMACLOSE take their window as the last argument.
void BM_FORCAST(benchmark::State& state) {
    ForcedLevel level(state);
    Call call(RandomWalk(static_cast<int>(state.range(0))));
    call.number2 = static_cast<float>(state.range(2));
    call.record.arg1 = call.closes.data();
    call.record.arg1Start = 0;
    call.record.arg2 = &call.number2;
    for (auto _ : state) benchmark::DoNotOptimize(FORCAST(&call.record));
    CountBars(state, state.range(0));
}

void BM_FORCAST_literal(benchmark::State& state) {
    Call call(RandomWalk(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        const auto window = static_cast<std::int32_t>(state.range(1));
        ForecastLiteral(call.closes.data(), call.record.barCount, window - 1, window, call.result.data());
        benchmark::ClobberMemory();
    }
    CountBars(state, state.range(0));
}

void BM_MYMACLOSE(benchmark::State& state) {
    ForcedLevel level(state);
    Call call(RandomWalk(static_cast<int>(state.range(0))));
    call.number1 = static_cast<float>(state.range(2));
    call.record.arg1 = &call.number1;
    for (auto _ : state) benchmark::DoNotOptimize(MYMACLOSE(&call.record));
    CountBars(state, state.range(0));
}

void BM_MYMACLOSE_literal(benchmark::State& state) {
    Call call(RandomWalk(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        const auto period = static_cast<std::int32_t>(state.range(1));
        CloseAverageLiteral(call.bars.data(), call.record.barCount, period - 1, period, call.result.data());
        benchmark::ClobberMemory();
    }
    CountBars(state, state.range(0));
}

void BM_MYMAVAR(benchmark::State& state) {
    Call call(RandomWalk(static_cast<int>(state.range(0))));
    call.number2 = kAveragePeriod;
    call.record.arg1 = call.closes.data();
    call.record.arg1Start = 5;
    call.record.arg2 = &call.number2;
    for (auto _ : state) benchmark::DoNotOptimize(MYMAVAR(&call.record));
    CountBars(state, state.range(0));
}

void BM_MYMAVAR_literal(benchmark::State& state) {
    Call call(RandomWalk(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        CloseAverageLiteral(call.bars.data(), call.record.barCount, 5 + kAveragePeriod - 1, kAveragePeriod,
                            call.result.data());
        benchmark::ClobberMemory();
    }
    CountBars(state, state.range(0));
}

// The look-back companions read one number: constant work per call.
void BM_MYMACLOSE_CALC_PREV(benchmark::State& state) {
    Call call(RandomWalk(static_cast<int>(state.range(0))));
    call.number1 = kAveragePeriod;
    call.record.arg1 = &call.number1;
    for (auto _ : state) benchmark::DoNotOptimize(MYMACLOSE_CALC_PREV(&call.record));
    CountBars(state, state.range(0));
}

void BM_MYMAVAR_CALC_PREV(benchmark::State& state) {
    Call call(RandomWalk(static_cast<int>(state.range(0))));
    call.number2 = kAveragePeriod;
    call.record.arg2 = &call.number2;
    for (auto _ : state) benchmark::DoNotOptimize(MYMAVAR_CALC_PREV(&call.record));
    CountBars(state, state.range(0));
}

std::vector<BarRecord> EngineBars(std::int64_t series, std::int64_t count) {
    return series == 0 ? RandomWalk(static_cast<int>(count)) : LongS1Run(static_cast<int>(count));
}

// Second argument: 0 random walk, 1 long S1 run. FORZQ2 runs the whole
// fast pass on every call: bar kWholePassBar's close alternates between
// two values in place, so that no call can go on from a carry of the one
// before and the bars stay in the same memory.
void BM_FORZQ2(benchmark::State& state) {
    Call call(EngineBars(state.range(1), state.range(0)));
    const bool changes = call.bars.size() > kWholePassBar;
    float& changed = call.bars[changes ? kWholePassBar : 0].close;
    const float close = changed;
    ResetStore(ModuleStore());
    for (auto _ : state) {
        if (changes) changed = changed == close ? close * 1.0001f : close;
        benchmark::DoNotOptimize(FORZQ2(&call.record));
    }
    ResetStore(ModuleStore());
    CountBars(state, state.range(0));
}

// FORZQ2 after a pass on the same security, bars per call as the host sees
// them (each call's bar count), against BM_FORZQ2's whole passes. Second
// argument: 0 identical bars; 1 a tick, the last close alternating between
// two values; 2 one bar appended (64 in a row, then the count goes back,
// one call in 65 that goes on from the carry saved at the first count).
void BM_FORZQ2_again(benchmark::State& state) {
    const auto count = static_cast<std::int32_t>(state.range(0));
    constexpr std::int32_t kAppends = 64;
    Call call(RandomWalk(count + kAppends));
    call.record.barCount = count;
    ResetStore(ModuleStore());
    FORZQ2(&call.record);
    const float close = call.bars[static_cast<std::size_t>(count - 1)].close;
    std::int32_t appended = 0;
    for (auto _ : state) {
        if (state.range(1) == 1) {
            float& last = call.bars[static_cast<std::size_t>(count - 1)].close;
            last = last == close ? close * 1.0001f : close;
        } else if (state.range(1) == 2) {
            appended = appended == kAppends ? 0 : appended + 1;
            call.record.barCount = count + appended;
        }
        benchmark::DoNotOptimize(FORZQ2(&call.record));
    }
    ResetStore(ModuleStore());
    CountBars(state, count);
}

// A layout of four charts of `bars` bars, each a security of its own,
// recalculated in turn after a tick on one of them: four FORZQ2 calls an
// iteration, bars per call.
void BM_FORZQ2_layout(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    std::vector<Call> charts;
    for (std::uint64_t seed = 1; seed <= 4; ++seed) charts.emplace_back(RandomWalk(count, seed));
    ResetStore(ModuleStore());
    for (Call& chart : charts) FORZQ2(&chart.record);
    std::size_t tick = 0;
    for (auto _ : state) {
        float& last = charts[tick++ % 4].bars.back().close;
        last = std::nextafter(last, 1e30f);
        for (Call& chart : charts) benchmark::DoNotOptimize(FORZQ2(&chart.record));
    }
    ReleaseParked(ModuleParkedStores());
    ResetStore(ModuleStore());
    CountBars(state, 4 * std::int64_t{count});
}

// The compare against its yardstick: every record read once, 32 bytes a
// bar, nothing done with them but folding them into one register.
void BM_BarCompare(benchmark::State& state) {
    Call call(RandomWalk(static_cast<int>(state.range(0))));
    SeriesStore store{};
    EnginePass(store, call.bars.data(), call.record.barCount);
    for (auto _ : state)
        benchmark::DoNotOptimize(FirstDifferentBar(call.bars.data(), store.series[highCopy],
                                                   store.series[lowCopy], store.series[closeCopy],
                                                   call.record.barCount));
    ResetStore(store);
    CountBars(state, state.range(0));
}

void BM_BareRead(benchmark::State& state) {
    Call call(RandomWalk(static_cast<int>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(ReadEveryRecord(call.bars.data(), call.record.barCount));
    CountBars(state, state.range(0));
}

void BM_FORZQ2_literal(benchmark::State& state) {
    Call call(EngineBars(state.range(1), state.range(0)));
    SeriesStore store{};
    for (auto _ : state)
        benchmark::DoNotOptimize(EnginePassLiteral(store, call.bars.data(), call.record.barCount));
    ResetStore(store);
    CountBars(state, state.range(0));
}

// The fast pass on a random walk with four or eight stretches forced at a
// kernel level (2 AVX2, 3 AVX-512): the lane counts side by side in one run.
void BM_FORZQ2_lanes(benchmark::State& state) {
    ForcedLevel forced(state, 2);
    if (state.error_occurred()) return;
    Call call(EngineBars(0, state.range(0)));
    const auto stretches = static_cast<EngineStretches>(state.range(1));
    SeriesStore store{};
    EnginePassCounts counts;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            EnginePassWith(store, call.bars.data(), call.record.barCount, stretches, counts));
    state.counters["lanes"] = counts.lanes;
    state.counters["rerun"] = counts.stretchesRerun;
    ResetStore(store);
    CountBars(state, state.range(0));
}

// An accessor copies one stored series after a pass over the same bars.
template <std::int32_t (*Accessor)(const CallRecord*)>
void BM_Accessor(benchmark::State& state) {
    Call call(RandomWalk(static_cast<int>(state.range(0))));
    ResetStore(ModuleStore());
    FORZQ2(&call.record);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Accessor(&call.record));
        benchmark::ClobberMemory();
    }
    ResetStore(ModuleStore());
    CountBars(state, state.range(0));
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->ArgName("bars");
    for (int bars : {1000, 100000, 1000000}) b->Arg(bars);
}

// Every size at the usual window, and 100,000 bars at a long one (200 bars,
// the length of the common long-term average), where sliding sums pay most.
template <int Window>
void SizesLevelsAndWindows(benchmark::internal::Benchmark* b) {
    b->ArgNames({"bars", "level", "window"});
    for (int bars : {1000, 10000, 100000, 1000000})
        for (int level : {3, 2, 1, 0}) b->Args({bars, level, Window});
    for (int level : {3, 2, 1, 0}) b->Args({100000, level, 200});
}

template <int Window>
void SizesAndWindows(benchmark::internal::Benchmark* b) {
    b->ArgNames({"bars", "window"});
    for (int bars : {1000, 10000, 100000, 1000000}) b->Args({bars, Window});
    b->Args({100000, 200});
}

// 3,000 bars, about twelve years of daily bars, is where most charts lie.
void EngineFast(benchmark::internal::Benchmark* b) {
    b->ArgNames({"bars", "longS1"});
    for (int bars : {300, 1000, 3000, 10000, 100000, 1000000}) b->Args({bars, 0});
    for (int bars : {1000, 10000, 100000, 1000000}) b->Args({bars, 1});
}

void EngineAgain(benchmark::internal::Benchmark* b) {
    b->ArgNames({"bars", "case"});
    for (int kind : {0, 1, 2})
        for (int bars : {300, 1000, 3000, 10000, 100000, 1000000}) b->Args({bars, kind});
}

void CompareSizes(benchmark::internal::Benchmark* b) {
    b->ArgName("bars");
    for (int bars : {1000, 10000, 100000, 1000000}) b->Arg(bars);
}

void EngineLanes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"bars", "lanes", "level"});
    for (int bars : {3000, 10000, 100000, 1000000})
        for (int level : {2, 3})
            for (int lanes : {4, 8}) b->Args({bars, lanes, level});
}

// The literal pass is quadratic on the long S1 run: there it stops at 10,000 bars.
void EngineLiteral(benchmark::internal::Benchmark* b) {
    b->ArgNames({"bars", "longS1"});
    for (int bars : {1000, 3000, 10000, 100000, 1000000}) b->Args({bars, 0});
    for (int bars : {1000, 10000}) b->Args({bars, 1});
}

BENCHMARK(BM_FORCAST)->Apply(SizesLevelsAndWindows<kForecastWindow>);
BENCHMARK(BM_FORCAST_literal)->Apply(SizesAndWindows<kForecastWindow>);
BENCHMARK(BM_MYMACLOSE)->Apply(SizesLevelsAndWindows<kAveragePeriod>);
BENCHMARK(BM_MYMACLOSE_literal)->Apply(SizesAndWindows<kAveragePeriod>);
BENCHMARK(BM_MYMAVAR)->Apply(Sizes);
BENCHMARK(BM_MYMAVAR_literal)->Apply(Sizes);
BENCHMARK(BM_MYMACLOSE_CALC_PREV)->Apply(Sizes);
BENCHMARK(BM_MYMAVAR_CALC_PREV)->Apply(Sizes);
BENCHMARK(BM_FORZQ2)->Apply(EngineFast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FORZQ2_again)->Apply(EngineAgain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FORZQ2_layout)->Arg(3000)->ArgName("bars")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BarCompare)->Apply(CompareSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareRead)->Apply(CompareSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FORZQ2_literal)->Apply(EngineLiteral)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FORZQ2_lanes)->Apply(EngineLanes)->Unit(benchmark::kMillisecond);
#define RARERE_ACCESSOR_BENCH(exportName, series, firstValid) \
    BENCHMARK_TEMPLATE(BM_Accessor, exportName)->Name("BM_" #exportName)->Apply(Sizes);
RARERE_ACCESSOR_LIST(RARERE_ACCESSOR_BENCH)
#undef RARERE_ACCESSOR_BENCH

}  // namespace
}  // namespace rarere::bench

BENCHMARK_MAIN();

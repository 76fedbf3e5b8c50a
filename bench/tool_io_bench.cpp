// The host simulator's data path: reading a bar file into host records and
// writing the engine's CSV, in bytes per second (MB/s). The file is made in
// memory: one-minute bars with two-decimal prices, as exports write them.
// Both run on every usable core; pin the process (taskset) to compare.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bars/bars.h"
#include "output/csv_writer.h"
#include "module/engine_series.h"

namespace {

std::string MakeBarFile(int count) {
    std::string text = "Date,Open,High,Low,Close,Volume\n";
    std::uint64_t state = 20;
    auto next = [&] {  // a small LCG: the same file every run
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    double price = 1000;
    char line[128];
    for (int bar = 0; bar < count; ++bar) {
        const int day = bar / 390, minute = 570 + bar % 390;
        const double open = price, close = std::max(1.0, open + (next() - 0.5) * 2);
        const double high = std::max(open, close) + next() * 0.5, low = std::min(open, close) - next() * 0.5;
        price = close;
        const int length =
            std::snprintf(line, sizeof line, "%04d-%02d-%02d %02d:%02d,%.2f,%.2f,%.2f,%.2f,%d\n",
                          1975 + day / 336, 1 + day / 28 % 12, 1 + day % 28, minute / 60, minute % 60, open,
                          high, low, close, 100 + bar % 999983);
        text.append(line, static_cast<std::size_t>(length));
    }
    return text;
}

void BM_ReadBars(benchmark::State& state) {
    const std::string text = MakeBarFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        rarere::tool::Bars bars = rarere::tool::ParseBars("bench.csv", text);
        benchmark::DoNotOptimize(bars.records.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadBars)
    ->ArgName("bars")
    ->Arg(1000)
    ->Arg(1000000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_WriteEngineCsv(benchmark::State& state) {
    const rarere::tool::Bars bars =
        rarere::tool::ParseBars("bench.csv", MakeBarFile(static_cast<int>(state.range(0))));
    const rarere::tool::EngineSeries series = rarere::tool::RunEngineOwnStore(bars.records);
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        rarere::tool::WriteEngineCsv(bars, series, [&](std::string_view piece) {
            bytes += piece.size();
            benchmark::DoNotOptimize(piece.data());
        });
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteEngineCsv)
    ->ArgName("bars")
    ->Arg(1000)
    ->Arg(1000000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

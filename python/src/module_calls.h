// What the extension asks of the module, in plain types: the binding code
// sees no module header, so the module's include paths are named in
// module_calls.cpp alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bar_checks.h"

namespace rarere::python {

constexpr int kEngineSeriesCount = 11;

// "HS" ... "UDD" in accessor order, and the index from which each is valid.
extern const char* const kEngineSeriesNames[kEngineSeriesCount];
extern const std::int32_t kEngineFirstValid[kEngineSeriesCount];

// One export's argument rows (host/exports_table.h) in plain values, in
// checking order: argument 1 ... 3, its role ("N", "S"; "" when not taken),
// its kind ("number", "series", "either", "none") and, for a number, the
// least count the export takes (-2147483648: every count).
struct ArgumentRowView {
    std::int32_t argument;
    const char* role;
    const char* kind;
    std::int32_t least;
};
struct ExportArgumentsView {
    const char* name;  // "MYMACLOSE" ... "ZQ_UDD"
    std::int32_t count;
    ArgumentRowView row[3];
};
constexpr int kExportCount = 17;
// `which` from 0 to kExportCount - 1, in the export table's order.
ExportArgumentsView ExportArgumentsOf(int which);

// One engine pass over the prices into `block`: kEngineSeriesCount rows of
// `count` floats, in accessor order, each NaN before its first valid index.
// The block's bytes may be anything, as the pass writes every element from
// there on; so may the store's own arrays, as in the module-wide store,
// which passes reuse. The bars are checked as their records are built
// (CheckBars' figures go to `checks`); a bar with some prices missing stops
// the call before the pass: false. With skipMissing, the rows whose prices
// are all NaN are left out of the pass and their elements in every series
// are NaN; the first valid indexes then count the bars that ran. The pass
// has a store of its own, so passes may run on several threads at once.
// Doubles round to the nearest float, as the host stores prices. Throws
// std::bad_alloc when the bars or the store cannot be had.
template <class Price>
bool RunEngine(const Price* high, const Price* low, const Price* close, std::int32_t count, bool skipMissing,
               float* block, BarChecks& checks);

// One security of RunEngineMany: its prices (float or double), the block
// of its series and its checks, as RunEngine takes them.
struct EngineInput {
    const void* high;
    const void* low;
    const void* close;
    bool isDouble;
    std::int32_t count;
    float* block;
    BarChecks* checks;
};

// RunEngine on each security, the passes side by side in the engine's lanes
// (EnginePassMany) with the same series as one RunEngine after another: the
// bars and the stores' other arrays in `memory`, EngineManyBytes of them,
// 16-byte aligned. A security with rows left out by skipMissing runs
// RunEngine on its own. Throws std::bad_alloc when its memory cannot be had.
void RunEngineMany(const EngineInput* inputs, std::size_t count, bool skipMissing, std::byte* memory);
std::size_t EngineManyBytes(const EngineInput* inputs, std::size_t count);

// Securities that one RunEngineMany call takes: up to this many, in this
// much memory (a single security may need more).
constexpr std::size_t kEngineBatchSecurities = 64;
constexpr std::size_t kEngineBatchBytes = std::size_t{8} << 20;
// The end of the batch of securities that starts at `from`, for `count`
// securities on `threads` threads.
std::size_t EngineBatchEnd(const EngineInput* inputs, std::size_t from, std::size_t count,
                           std::size_t threads);

// The exports through a call record of their own. Each returns what the export
// returns (the first valid index, or -1 when it refuses) and writes into
// `result` only from there on. `period` is the number argument as the host
// passes it. The averages with skipRows leave NaN closes out and NaN in
// their places; `start` is then still a position among all the closes.
std::int32_t RunForecast(const float* series, std::int32_t count, std::int32_t start, float period,
                         float* result);
template <class Price>
std::int32_t RunCloseAverage(const Price* close, std::int32_t count, float period, bool skipRows,
                             float* result);
template <class Price>
std::int32_t RunCloseAverageFrom(const Price* close, std::int32_t count, std::int32_t start, float period,
                                 bool skipRows, float* result);
std::int32_t CloseAverageLookback(float period);
std::int32_t CloseAverageFromLookback(float period);

// Seconds taken by the engine pass over bars built beforehand from the
// prices: on a fresh store, from its growth to its release, or (warm) on a
// store that a pass of the same bars has grown just before, the pass's
// compute alone. The native figures the benchmark sets the Python call against.
double TimeEnginePass(const float* high, const float* low, const float* close, std::int32_t count, bool warm);

}  // namespace rarere::python

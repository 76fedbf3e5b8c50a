// Bars for the benchmarks: a random walk, and a series whose S1 flag stays
// on from bar 2 to the last bar (the literal pass is quadratic on it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/call_record.h"
#include "host_bar.h"
#include "price_paths.h"

namespace rarere::bench {

// The bar whose close a whole-pass benchmark changes on every call: the
// first one past those a parked store is known by (its first 16 bars and
// the middle one), so that the call finds its own store and runs again from
// the start. A change among those bars would make it another security's
// call, and two values in turn two securities each resuming from its own
// identical bars.
constexpr std::size_t kWholePassBar = 16;

inline std::vector<BarRecord> AsBars(const std::vector<paths::PricePoint>& path) {
    std::vector<BarRecord> bars;
    bars.reserve(path.size());
    for (const paths::PricePoint& p : path) bars.push_back(MakeBar(p.high, p.low, p.close));
    return bars;
}

inline std::vector<BarRecord> RandomWalk(int count, std::uint64_t seed = 1) {
    return AsBars(paths::RandomWalk(seed, count, 100.0));
}

inline std::vector<BarRecord> LongS1Run(int count) { return AsBars(paths::LongS1Run(count)); }

inline std::vector<float> Closes(const std::vector<BarRecord>& bars) {
    std::vector<float> closes;
    closes.reserve(bars.size());
    for (const BarRecord& bar : bars) closes.push_back(bar.close);
    return closes;
}

// A call record over the bars, their closes as a series, a result buffer,
// and slots for number arguments; arguments absent until a benchmark sets them.
struct Call {
    std::vector<BarRecord> bars;
    std::vector<float> closes, result;
    float number1 = 0.0f, number2 = 0.0f;
    CallRecord record;

    explicit Call(std::vector<BarRecord> callBars) : bars(std::move(callBars)) {
        closes = Closes(bars);
        result.assign(bars.size(), 0.0f);
        std::memset(&record, 0, sizeof record);
        record.barCount = static_cast<std::int32_t>(bars.size());
        record.bars = bars.data();
        record.result = result.data();
        record.arg1Start = -1;
    }
};

}  // namespace rarere::bench

// Bars for the benchmarks: a random walk, and a series whose S1 flag stays
// on from bar 2 to the last bar (the literal pass is quadratic on it).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/call_record.h"

namespace rarere::bench {

inline BarRecord MakeBar(double high, double low, double close) {
    BarRecord bar;
    std::memset(&bar, 0, sizeof bar);
    bar.high = static_cast<float>(high);
    bar.low = static_cast<float>(low);
    bar.close = static_cast<float>(close);
    return bar;
}

inline std::vector<BarRecord> RandomWalk(int count, std::uint64_t seed = 1) {
    std::uint64_t state = seed;
    auto next = [&state] {  // splitmix64
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return static_cast<double>((z ^ (z >> 31)) >> 11) / 9007199254740992.0;
    };
    std::vector<BarRecord> bars;
    bars.reserve(static_cast<std::size_t>(count));
    double close = 100.0;
    for (int i = 0; i < count; ++i) {
        close += (next() - 0.5) * 4.0;
        if (close < 1.0) close = 1.0;
        bars.push_back(MakeBar(close + next() * 2.0, close - next() * 2.0, close));
    }
    return bars;
}

inline std::vector<BarRecord> LongS1Run(int count) {
    std::vector<BarRecord> bars;
    bars.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double close = i == 1 ? 99.0 : i == 0 ? 100.0 : 100.0 + 0.25 * i;
        bars.push_back(MakeBar(close + 1.0, close - 1.0, close));
    }
    return bars;
}

inline std::vector<float> Closes(const std::vector<BarRecord>& bars) {
    std::vector<float> closes;
    closes.reserve(bars.size());
    for (const BarRecord& bar : bars) closes.push_back(bar.close);
    return closes;
}

}  // namespace rarere::bench

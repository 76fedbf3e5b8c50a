// Deterministic price paths for the tests, the benchmarks and the Windows
// test host. Integer mixing and plain double arithmetic only, so every
// platform and standard library draws the same bars from the same seed.
#pragma once

#include <cstdint>
#include <vector>

namespace rarere::paths {

struct PricePoint {
    float high;
    float low;
    float close;
};

// splitmix64, mapped to [0, 1) with 53 bits.
struct UnitDraws {
    std::uint64_t state;
    double Next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return static_cast<double>((z ^ (z >> 31)) >> 11) / 9007199254740992.0;
    }
};

// A random walk around `scale`, with the high above and the low below each close.
inline std::vector<PricePoint> RandomWalk(std::uint64_t seed, int count, double scale) {
    UnitDraws draws{seed * 0x9e3779b97f4a7c15ull + 1};
    std::vector<PricePoint> path;
    path.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    double close = scale;
    for (int i = 0; i < count; ++i) {
        close += (draws.Next() - 0.5) * 0.04 * scale;
        if (close < 0.01 * scale) close = 0.01 * scale;
        const double high = close + draws.Next() * 0.02 * scale;
        const double low = close - draws.Next() * 0.02 * scale;
        path.push_back({static_cast<float>(high), static_cast<float>(low), static_cast<float>(close)});
    }
    return path;
}

// One dip at bar 1, then a steady rise: the S1 flag switches on at bar 2 and
// stays on, so the trend-line window spans every bar.
inline std::vector<PricePoint> LongS1Run(int count) {
    std::vector<PricePoint> path;
    path.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (int i = 0; i < count; ++i) {
        const double close = i == 1 ? 99.0 : i == 0 ? 100.0 : 100.0 + 0.25 * i;
        path.push_back(
            {static_cast<float>(close + 1.0), static_cast<float>(close - 1.0), static_cast<float>(close)});
    }
    return path;
}

}  // namespace rarere::paths

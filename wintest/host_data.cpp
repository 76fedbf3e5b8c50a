#include "host_data.h"

namespace wintest {

std::vector<BarValues> RandomWalk(std::uint64_t seed, int count, double scale) {
    std::uint64_t state = seed * 0x9e3779b97f4a7c15ull + 7;
    auto unit = [&state] {  // splitmix64
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return static_cast<double>((z ^ (z >> 31)) >> 11) / 9007199254740992.0;
    };
    std::vector<BarValues> bars;
    double close = scale;
    for (int i = 0; i < count; ++i) {
        close += (unit() - 0.5) * 0.04 * scale;
        if (close < 0.01 * scale) close = 0.01 * scale;
        const double high = close + unit() * 0.02 * scale, low = close - unit() * 0.02 * scale;
        bars.push_back({static_cast<float>(high), static_cast<float>(low), static_cast<float>(close)});
    }
    return bars;
}

void PlainCall::SetBars(const std::vector<BarValues>& values) {
    bars.assign(values.size() * kBarSize + 1, 0);
    for (std::size_t i = 0; i < values.size(); ++i)
        LayOutBar(bars.data() + i * kBarSize, values[i].high, values[i].low, values[i].close);
    barCount = static_cast<std::int32_t>(values.size());
}

const void* PlainCall::Record() {
    result.assign(barCount > 0 ? static_cast<std::size_t>(barCount) : 1, kSentinel);
    LayOutRecord(record, {barCount, bars.data(), arg1Start, arg1.empty() ? nullptr : arg1.data(),
                          arg2.empty() ? nullptr : arg2.data(), arg3.empty() ? nullptr : arg3.data(),
                          reinterpret_cast<float*>(result.data())});
    return record;
}

}  // namespace wintest

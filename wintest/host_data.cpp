/*
 * Converts generated price paths to bar values, packs them into the byte layout the module reads,
 * and fills a call's record from its current fields.
 */
#include "host_data.h"

#include "price_paths.h"

namespace wintest {

std::vector<BarValues> RandomWalk(std::uint64_t seed, int count, double scale) {
    std::vector<BarValues> bars;
    for (const rarere::paths::PricePoint& p : rarere::paths::RandomWalk(seed, count, scale))
        bars.push_back({p.high, p.low, p.close});
    return bars;
}

void PlainCall::SetBars(const std::vector<BarValues>& values) {
    // The spare byte keeps the vector non-empty, so bars.data() points at real storage even for
    // zero bars.
    bars.assign(values.size() * kBarSize + 1, 0);
    for (std::size_t i = 0; i < values.size(); ++i)
        LayOutBar(bars.data() + i * kBarSize, values[i].high, values[i].low, values[i].close);
    barCount = static_cast<std::int32_t>(values.size());
}

const void* PlainCall::Record() {
    // Comes before the layout, because assign may move the buffer whose address goes into the
    // record. Without bars one element remains, so the result pointer is still valid.
    result.assign(barCount > 0 ? static_cast<std::size_t>(barCount) : 1, kSentinel);
    LayOutRecord(record, {barCount, bars.data(), arg1Start, arg1.empty() ? nullptr : arg1.data(),
                          arg2.empty() ? nullptr : arg2.data(), arg3.empty() ? nullptr : arg3.data(),
                          reinterpret_cast<float*>(result.data())});
    return record;
}

}  // namespace wintest

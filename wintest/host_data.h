// Bars and calls the way a host fills them, for the checks that need
// ordinary data rather than hostile values.
#pragma once

#include <cstdint>
#include <vector>

#include "module.h"

namespace wintest {

struct BarValues {
    float high;
    float low;
    float close;
};

// A deterministic random walk with highs above and lows below the close.
std::vector<BarValues> RandomWalk(std::uint64_t seed, int count, double scale);

// A call in ordinary heap memory: bars laid out in 32-byte records, a
// result buffer filled with kSentinel, absent arguments unless set.
struct PlainCall {
    std::vector<unsigned char> bars;
    std::vector<float> arg1, arg2, arg3;
    std::vector<std::uint32_t> result;  // bits only: never loaded as floats
    std::int32_t barCount = 0;
    std::int32_t arg1Start = -1;
    alignas(8) unsigned char record[kRecordSize];

    void SetBars(const std::vector<BarValues>& values);
    // Lays out the record for the current fields and refills the result.
    const void* Record();
};

// Result fill: a signalling NaN pattern no export computes.
constexpr std::uint32_t kSentinel = 0x7fa5a5a5u;

}  // namespace wintest

// Small helpers shared by the native tests: bars and call records the way a
// host fills them, and bit-exact comparison of single-precision values.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/store.h"
#include "host_bar.h"
#include "host/call_record.h"
#include "host/exports.h"

namespace rarere::testing {

inline std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// A value no export computes: marks elements that must stay untouched.
inline float Untouched() { return std::bit_cast<float>(0x7fa5a5a5u); }

// A heap that counts its calls and refuses the allocation numbered failAt.
struct CountingHeap {
    static inline int allocations = 0;
    static inline int releases = 0;
    static inline int failAt = -1;
    static void* Allocate(std::size_t bytes) {
        if (allocations++ == failAt) return nullptr;
        return std::calloc(1, bytes);
    }
    static void Release(void* block) {
        if (block != nullptr) ++releases;
        std::free(block);
    }
    static void Reset(int fail) {
        allocations = 0;
        releases = 0;
        failAt = fail;
    }
};
constexpr HeapSeam kCountingHeap{CountingHeap::Allocate, CountingHeap::Release};

inline BarRecord Bar(float high, float low, float close) { return MakeBar(high, low, close); }

inline std::vector<BarRecord> BarsFromCloses(const std::vector<float>& closes) {
    std::vector<BarRecord> bars;
    for (float close : closes) bars.push_back(Bar(close, close, close));
    return bars;
}

// A random walk with highs above and lows below each close.
std::vector<BarRecord> RandomWalk(std::uint64_t seed, int count, double scale);

// The daily sample bars shipped in data/.
std::vector<BarRecord> SampleBars();

// A call the way the host makes it: junk in the unread bytes, a result
// buffer pre-filled with Untouched(), arguments absent unless given.
struct HostCall {
    CallRecord record;
    std::vector<BarRecord> bars;
    std::vector<float> arg1, arg2, arg3;
    std::vector<float> result;

    explicit HostCall(std::vector<BarRecord> callBars);
    HostCall& NumberArg1(float value);
    HostCall& SeriesArg1(std::vector<float> values, std::int32_t start);
    HostCall& NumberArg2(float value);
    HostCall& NumberArg3(float value);
    // Points the record at the vectors; call after changing any of them.
    const CallRecord* Record();
};

// Each accessor with the stored series it copies and the index it returns
// after a pass over the same bar count.
struct AccessorEntry {
    const char* name;
    std::int32_t(RARERE_CALL* fn)(const CallRecord*);
    SeriesId series;
    std::int32_t firstValid;
};

inline constexpr AccessorEntry kAccessors[] = {
#define RARERE_TEST_ACCESSOR(exportName, seriesName, firstValid) \
    {#exportName, exportName, seriesName, firstValid},
    RARERE_ACCESSOR_LIST(RARERE_TEST_ACCESSOR)
#undef RARERE_TEST_ACCESSOR
};

}  // namespace rarere::testing

// What the fast engine pass promises beyond equal bits: no allocation but
// the store's growth, a run of bars that can stop at any bar and go on, and
// work that stays linear on a long S1 run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engine/bar_steps.h"
#include "engine/carry.h"
#include "engine/engine_pass.h"
#include "fastdiff/diff_cases.h"
#include "host/heap.h"
#include "host/series_store.h"
#include "test_support.h"

namespace rarere {
namespace {

int allocations = 0;
void* CountedAllocate(std::size_t bytes) {
    ++allocations;
    return std::calloc(1, bytes);
}
void CountedRelease(void* block) { std::free(block); }
constexpr HeapSeam kCountingHeap{CountedAllocate, CountedRelease};

// 20,000 bars: long enough for the stretches side by side.
TEST(FastEnginePass, AllocatesOnlyWhenTheStoreGrows) {
    SeriesStore store{};
    store.heap = &kCountingHeap;
    const std::vector<BarRecord> bars = fastdiff::RandomWalkBars(3, 20000, 100.0);
    allocations = 0;
    ASSERT_TRUE(EnginePass(store, bars.data(), 20000));
    EXPECT_EQ(allocations, kSeriesCount);  // one array per series, nothing else
    allocations = 0;
    ASSERT_TRUE(EnginePass(store, bars.data(), 20000));
    ASSERT_TRUE(EnginePass(store, bars.data(), 1234));
    EXPECT_EQ(allocations, 0);
    ResetStore(store);
}

// Runs split at awkward bars give the bits of one run: the carry holds all
// that passes from one bar to the next, and a rejected stretch relies on it.
TEST(FastEnginePass, RunsGoOnFromAnyBar) {
    const std::vector<BarRecord> bars = fastdiff::RandomWalkBars(4, 3000, 100.0);
    const auto count = static_cast<std::int32_t>(bars.size());
    SeriesStore whole{}, split{};
    ASSERT_TRUE(EnsureCapacity(whole, count));
    ASSERT_TRUE(EnsureCapacity(split, count));
    EngineCarry carry = InitialCarry();
    RunEngineBars(whole.series, bars.data(), carry, 0, count);
    const EngineCarry end = carry;
    carry = InitialCarry();
    std::int32_t from = 0;
    for (std::int32_t to : {1, 2, 3, 64, 65, 127, 700, 1999, count}) {
        RunEngineBars(split.series, bars.data(), carry, from, to);
        from = to;
    }
    EXPECT_TRUE(SameCarry(end, carry, count));
    for (int id = 0; id < kSeriesCount; ++id)
        for (std::int32_t i = 0; i < count; ++i)
            ASSERT_EQ(testing::Bits(whole.series[id][i]), testing::Bits(split.series[id][i]))
                << "series " << id << " bar " << i;
    ResetStore(whole);
    ResetStore(split);
}

// The check at a stretch's first bar: a carry differs from another in what
// the next bars read, and only there.
TEST(SameCarry, ComparesWhatTheNextBarsRead) {
    const std::vector<BarRecord> bars = fastdiff::RandomWalkBars(5, 500, 100.0);
    SeriesStore store{};
    ASSERT_TRUE(EnsureCapacity(store, 500));
    EngineCarry carry = InitialCarry();
    RunEngineBars(store.series, bars.data(), carry, 0, 500);
    EngineCarry other = carry;
    other.st.halfRange += 1.0f;  // set afresh by the next bar before it is read
    other.st.prevUS += 1.0f;
    EXPECT_TRUE(SameCarry(carry, other, 500));
    other = carry;
    other.st.emaHigh = std::nextafter(other.st.emaHigh, 1e30f);
    EXPECT_FALSE(SameCarry(carry, other, 500));
    other = carry;
    other.st.regime.flatTrough += 1.0f;
    EXPECT_FALSE(SameCarry(carry, other, 500));
    ResetStore(store);
}

TEST(FastEnginePass, LongRunBarsKeepS1OnToTheLastBar) {
    // The long-run series must really hold S1 on throughout, or the
    // differential and benchmark cases built on it test a short window.
    SeriesStore store{};
    const std::vector<BarRecord> bars = fastdiff::LongRunBars(2000);
    ASSERT_TRUE(EnginePass(store, bars.data(), 2000));
    for (int i = 2; i < 2000; ++i) ASSERT_EQ(store.series[S1][i], 1.0f) << "bar " << i;
    ResetStore(store);
}

}  // namespace
}  // namespace rarere

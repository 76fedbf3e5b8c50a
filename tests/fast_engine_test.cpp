// What the fast engine pass promises beyond equal bits: no allocation but
// the store's growth, and work that stays linear on a long S1 run.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/engine_pass.h"
#include "fastdiff/diff_cases.h"
#include "host/heap.h"
#include "host/series_store.h"

namespace rarere {
namespace {

int allocations = 0;
void* CountedAllocate(std::size_t bytes) {
    ++allocations;
    return std::calloc(1, bytes);
}
void CountedRelease(void* block) { std::free(block); }
constexpr HeapSeam kCountingHeap{CountedAllocate, CountedRelease};

TEST(FastEnginePass, AllocatesOnlyWhenTheStoreGrows) {
    SeriesStore store{};
    store.heap = &kCountingHeap;
    const std::vector<BarRecord> bars = fastdiff::RandomWalkBars(3, 5000, 100.0);
    allocations = 0;
    ASSERT_TRUE(EnginePass(store, bars.data(), 5000));
    EXPECT_EQ(allocations, kSeriesCount);  // one array per series, nothing else
    allocations = 0;
    ASSERT_TRUE(EnginePass(store, bars.data(), 5000));
    ASSERT_TRUE(EnginePass(store, bars.data(), 1234));
    EXPECT_EQ(allocations, 0);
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

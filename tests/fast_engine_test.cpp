// What the fast engine pass promises beyond equal bits: no allocation but
// the store's growth, a run of bars that can stop at any bar and go on,
// work that stays linear on a long S1 run, and stretches that run once.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/bar_steps.h"
#include "engine/carry.h"
#include "engine/engine_pass.h"
#include "engine/many_securities.h"
#include "fastdiff/diff_cases.h"
#include "host/heap.h"
#include "engine/store.h"
#include "simd/cpu_level.h"
#include "test_support.h"

namespace rarere {
namespace {

using testing::CountingHeap;
using testing::kCountingHeap;

// 20,000 bars: long enough for the stretches side by side.
TEST(FastEnginePass, AllocatesOnlyWhenTheStoreGrows) {
    SeriesStore store{};
    store.heap = &kCountingHeap;
    const std::vector<BarRecord> bars = fastdiff::RandomWalkBars(3, 20000, 100.0);
    CountingHeap::Reset(-1);
    ASSERT_TRUE(EnginePass(store, bars.data(), 20000));
    EXPECT_EQ(CountingHeap::allocations,
              kStoreBlocks);  // one array per series and the saved carries, nothing else
    CountingHeap::Reset(-1);
    ASSERT_TRUE(EnginePass(store, bars.data(), 20000));
    ASSERT_TRUE(EnginePass(store, bars.data(), 1234));
    EXPECT_EQ(CountingHeap::allocations, 0);
    ResetStore(store);
}

// Several securities side by side grow each store once and allocate
// nothing else, whichever way each security runs.
TEST(FastEnginePass, ManySecuritiesAllocateOnlyWhenTheStoresGrow) {
    std::vector<std::vector<BarRecord>> bars;
    for (int count : {3000, 10, 700, 2500, 300, 300, 4000})
        bars.push_back(fastdiff::RandomWalkBars(7, count, 100.0));
    bars[3][900].close = std::nanf("");  // runs its pass alone from the lanes
    std::vector<SeriesStore> stores(bars.size(), SeriesStore{});
    std::vector<SecurityPass> passes;
    for (std::size_t k = 0; k < bars.size(); ++k) {
        stores[k].heap = &kCountingHeap;
        passes.push_back(
            SecurityPass{&stores[k], bars[k].data(), static_cast<std::int32_t>(bars[k].size()), false});
    }
    CountingHeap::Reset(-1);
    EnginePassMany(passes.data(), static_cast<std::int32_t>(passes.size()));
    EXPECT_EQ(CountingHeap::allocations, kStoreBlocks * static_cast<int>(bars.size()));
    CountingHeap::Reset(-1);
    EnginePassMany(passes.data(), static_cast<std::int32_t>(passes.size()));
    EXPECT_EQ(CountingHeap::allocations, 0);
    for (const SecurityPass& pass : passes) EXPECT_TRUE(pass.ran);
    for (SeriesStore& store : stores) ResetStore(store);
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

// Each later stretch starts from a guessed carry and keeps its bars only
// where, after the warm-up, the guess has become the true carry; elsewhere
// the stretch runs again one bar at a time. That keeps every bit, so a guess
// that stopped being found would show only as lost speed: on random walks,
// at every price scale, every stretch must run once.
struct StretchCase {
    KernelLevel level;
    EngineStretches stretches;
};

class StretchesRunOnce : public ::testing::TestWithParam<StretchCase> {
protected:
    void SetUp() override {
        if (SetKernelLevel(GetParam().level) != GetParam().level)
            GTEST_SKIP() << KernelLevelName(GetParam().level) << " not supported by this processor or OS";
    }
    void TearDown() override { SetKernelLevel(KernelLevel::Avx512); }
};

TEST_P(StretchesRunOnce, OnRandomWalks) {
    const int lanes = static_cast<int>(GetParam().stretches);
    SeriesStore store{};
    for (int count : {3000, 20000, 100000})
        for (double scale : {1.0, 100.0, 1e4})
            for (std::uint64_t seed : {41u, 42u}) {
                const std::vector<BarRecord> bars = fastdiff::RandomWalkBars(seed, count, scale);
                EnginePassCounts counts;
                ASSERT_TRUE(EnginePassWith(store, bars.data(), count, GetParam().stretches, counts));
                EXPECT_EQ(counts.lanes, lanes) << count << " bars, scale " << scale << ", seed " << seed;
                EXPECT_EQ(counts.stretchesRerun, 0) << count << " bars, scale " << scale << ", seed " << seed;
            }
    ResetStore(store);
}

INSTANTIATE_TEST_SUITE_P(Lanes, StretchesRunOnce,
                         ::testing::Values(StretchCase{KernelLevel::Avx2, EngineStretches::Four},
                                           StretchCase{KernelLevel::Avx2, EngineStretches::Eight},
                                           StretchCase{KernelLevel::Avx512, EngineStretches::Four},
                                           StretchCase{KernelLevel::Avx512, EngineStretches::Eight}),
                         [](const ::testing::TestParamInfo<StretchCase>& c) {
                             return std::string(c.param.level == KernelLevel::Avx512 ? "Avx512" : "Avx2") +
                                    (c.param.stretches == EngineStretches::Eight ? "Eight" : "Four");
                         });

// Below the length at which eight stretches fit, the pass runs four; below
// that, every bar one at a time.
TEST(FastEnginePass, EightStretchesOnlyWhereEachRuns512Bars) {
    if (SetKernelLevel(KernelLevel::Avx2) != KernelLevel::Avx2)
        GTEST_SKIP() << "AVX2 not supported by this processor or OS";
    SeriesStore store{};
    for (const auto& [count, lanes] :
         {std::pair{2047, 0}, std::pair{2048, 4}, std::pair{2367, 4}, std::pair{2368, 8}}) {
        const std::vector<BarRecord> bars = fastdiff::RandomWalkBars(5, count, 100.0);
        EnginePassCounts counts;
        ASSERT_TRUE(EnginePassWith(store, bars.data(), count, EngineStretches::Eight, counts));
        EXPECT_EQ(counts.lanes, lanes) << count << " bars";
    }
    ResetStore(store);
    SetKernelLevel(KernelLevel::Avx512);
}

}  // namespace
}  // namespace rarere

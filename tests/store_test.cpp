/*
 * Checks how a series store obtains, keeps, grows and gives back its arrays, and what the exported
 * accessors hand out from it. The SeriesStore tests drive local stores through EnginePassLiteral
 * or EnsureCapacity, mostly on a counting heap that can refuse a chosen allocation. The later
 * tests go through FORZQ2 and the accessors, which share one module-wide store, so they reset it
 * before use. An accessor returns its first valid index when its record has the bar count of the
 * last pass, and -1 otherwise. Computed floats are compared by their bits, because a NaN never
 * equals itself and -0 equals 0.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

#include "engine/engine_pass.h"
#include "engine/pass_resume.h"
#include "host/exports.h"
#include "host/module_entry.h"
#include "engine/store.h"
#include "test_support.h"

namespace rarere {
namespace {

using testing::AccessorEntry;
using testing::Bits;
using testing::CountingHeap;
using testing::HostCall;
using testing::kAccessors;
using testing::kCountingHeap;
using testing::Untouched;

// The counters are static, so they are shared by all stores on the counting heap, and a second
// call restarts the counts of the first store. Allocations are numbered from 0, so a failAt of -1
// refuses none.
SeriesStore CountedStore(int failAt = -1) {
    CountingHeap::Reset(failAt);
    SeriesStore store{};
    store.heap = &kCountingHeap;
    return store;
}

// Looks only at the two counters and the series pointers; a test that cares about the saved
// carries has to check them itself.
void ExpectEmpty(const SeriesStore& store) {
    EXPECT_EQ(store.capacity, 0);
    EXPECT_EQ(store.computedCount, 0);
    for (float* array : store.series) EXPECT_EQ(array, nullptr);
}

void FillEveryArray(SeriesStore& store, float value) {
    for (float* array : store.series)
        for (int i = 0; i < store.capacity; ++i) array[i] = value;
}

TEST(SeriesStore, ZeroBarsCreateNothing) {
    SeriesStore store = CountedStore();
    EXPECT_TRUE(EnginePassLiteral(store, nullptr, 0));
    ExpectEmpty(store);
    // A negative count is kept in computedCount as it is, but capacity stays 0 and the heap is not
    // called, so the null bars are harmless here too.
    EXPECT_TRUE(EnginePassLiteral(store, nullptr, -3));
    EXPECT_EQ(store.computedCount, -3);
    EXPECT_EQ(store.capacity, 0);
    EXPECT_EQ(CountingHeap::allocations, 0);
}

// The second pass covers bars 0 to 49 of arrays that hold 100, so elements 50 to 99 must keep the
// bits copied into `before`. What a store holds past computedCount can therefore belong to an
// older pass.
TEST(SeriesStore, ShorterPassKeepsTheOlderTail) {
    SeriesStore store = CountedStore();
    const auto first = testing::RandomWalk(1, 100, 50);
    ASSERT_TRUE(EnginePassLiteral(store, first.data(), 100));
    std::vector<std::vector<float>> before;
    for (float* array : store.series) before.emplace_back(array, array + 100);

    const auto second = testing::RandomWalk(2, 50, 80);
    ASSERT_TRUE(EnginePassLiteral(store, second.data(), 50));
    EXPECT_EQ(store.capacity, 100);
    EXPECT_EQ(store.computedCount, 50);
    EXPECT_EQ(CountingHeap::allocations, kStoreBlocks);  // no growth the second time
    for (int id = 0; id < kSeriesCount; ++id)
        for (int i = 50; i < 100; ++i)
            ASSERT_EQ(Bits(store.series[id][i]), Bits(before[id][i])) << "series " << id << " at " << i;
    ReleaseSeries(store);
}

TEST(SeriesStore, GrowthReplacesEveryArrayWithZeros) {
    SeriesStore store = CountedStore();
    ASSERT_TRUE(EnsureCapacity(store, 50));
    // Marks the old arrays with a value other than zero, so that contents carried over by the
    // growth would show up as 7.
    FillEveryArray(store, 7.0f);
    ASSERT_TRUE(EnsureCapacity(store, 100));
    EXPECT_EQ(store.capacity, 100);
    // One set of blocks was allocated for 50 and one for 100, and only the first set has been
    // given back at this point.
    EXPECT_EQ(CountingHeap::allocations, 2 * kStoreBlocks);
    EXPECT_EQ(CountingHeap::releases, kStoreBlocks);
    for (float* array : store.series)
        for (int i = 0; i < 100; ++i) ASSERT_EQ(Bits(array[i]), 0u);
    ASSERT_TRUE(EnsureCapacity(store, 60));  // never shrinks
    EXPECT_EQ(store.capacity, 100);
    EXPECT_EQ(CountingHeap::allocations, 2 * kStoreBlocks);
    ReleaseSeries(store);
    EXPECT_EQ(CountingHeap::releases, 2 * kStoreBlocks);
}

// An element that the second pass failed to write would keep its value from the first bars, and
// could then differ from the store that has seen only the second bars.
TEST(SeriesStore, SameCountOnOtherBarsOverwritesWhatItWrites) {
    const auto a = testing::RandomWalk(3, 120, 20);
    const auto b = testing::RandomWalk(4, 120, 900);
    SeriesStore reused = CountedStore();
    ASSERT_TRUE(EnginePassLiteral(reused, a.data(), 120));
    ASSERT_TRUE(EnginePassLiteral(reused, b.data(), 120));
    SeriesStore fresh{};
    ASSERT_TRUE(EnginePassLiteral(fresh, b.data(), 120));
    for (int id = 0; id < kSeriesCount; ++id)
        for (int i = 0; i < 120; ++i)
            ASSERT_EQ(Bits(reused.series[id][i]), Bits(fresh.series[id][i]))
                << "series " << id << " at " << i;
    ReleaseSeries(reused);
    ReleaseSeries(fresh);
}

// The process heap's large arrays lie at page offsets of their own, each on
// a cache line and wholly within its block: every element can be written
// (the sanitizer build sees any write past a block) and every block is given
// back. Other seams get exactly the bytes of the elements.
TEST(SeriesStore, LargeArraysOfTheProcessHeapStartAtTheirOwnPageOffsets) {
    // 16384 floats take 65,536 bytes, exactly 16 pages, while 250176 floats take 1,000,704 bytes
    // and end partway through a page.
    for (const std::int32_t capacity : {16384, 250176}) {
        SeriesStore store{};
        ASSERT_TRUE(EnsureCapacity(store, capacity));
        std::set<std::uintptr_t> offsets;
        for (float* array : store.series) {
            const auto at = reinterpret_cast<std::uintptr_t>(array);
            offsets.insert(at % 4096);
            EXPECT_EQ(at % 64, 0u) << capacity;
        }
        // The set drops duplicates, so its size reaches kSeriesCount only if no two arrays share a
        // page offset.
        EXPECT_EQ(offsets.size(), std::size_t{kSeriesCount}) << capacity;
        FillEveryArray(store, 3.0f);
        ResetStore(store);
    }
    SeriesStore counted = CountedStore();
    ASSERT_TRUE(EnsureCapacity(counted, 250176));
    for (int id = 0; id < kSeriesCount; ++id) EXPECT_EQ(counted.series[id], counted.seriesBlocks[id]);
    ReleaseSeries(counted);
    EXPECT_EQ(CountingHeap::releases, kStoreBlocks);
}

TEST(SeriesStore, FailedGrowthLeavesAnEmptyStoreAtEveryAllocation) {
    const auto bars = testing::RandomWalk(5, 300, 40);
    const auto small = testing::RandomWalk(6, 10, 40);
    for (int fail = 0; fail < kStoreBlocks; ++fail) {
        SeriesStore store = CountedStore();
        ASSERT_TRUE(EnginePassLiteral(store, small.data(), 10));  // something to release
        // Restarting the counters here makes `fail` number the allocations of the growth alone,
        // not those of the small pass before it.
        CountingHeap::Reset(fail);
        EXPECT_FALSE(EnginePassLiteral(store, bars.data(), 300)) << "allocation " << fail;
        ExpectEmpty(store);
        // The small pass's kStoreBlocks blocks go back, plus those the growth got before the
        // refusal: with fail at 2, allocations 0 and 1 succeeded, which makes kStoreBlocks + 2.
        EXPECT_EQ(CountingHeap::releases, kStoreBlocks + fail) << "every array obtained is given back";
        CountingHeap::Reset(-1);
        // The same store must work again once the heap stops refusing, so a failed growth may not
        // leave it in a state that blocks the next pass.
        EXPECT_TRUE(EnginePassLiteral(store, bars.data(), 300));
        EXPECT_EQ(store.capacity, 300);
        EXPECT_EQ(store.computedCount, 300);
        ReleaseSeries(store);
    }
}

TEST(ModuleEntry, AttachClearsCountersAndDetachReleases) {
    SeriesStore& store = ModuleStore();
    // The module store outlives each test, so whatever an earlier one left in it has to go before
    // the detach without a pass can be tried.
    ResetStore(store);
    OnProcessDetach();  // detach without any pass releases nothing and does not fail
    ExpectEmpty(store);
    HostCall call(testing::RandomWalk(7, 30, 10));
    FORZQ2(call.Record());
    const std::int32_t grown = 30 + GrowthRoom(30);  // room for bars appended later
    EXPECT_EQ(store.capacity, grown);
    HostCall other(testing::RandomWalk(8, 40, 10));
    FORZQ2(other.Record());  // the first security's pass is parked
    OnProcessDetach();
    // ExpectEmpty cannot be used yet: detach gives back the arrays of the current and the parked
    // stores but keeps the capacity, which only the attach below clears.
    for (float* array : store.series) EXPECT_EQ(array, nullptr);
    EXPECT_EQ(store.savedCarries, nullptr);
    for (const SeriesStore& parked : ModuleParkedStores().store) EXPECT_EQ(parked.series[0], nullptr);
    EXPECT_EQ(store.capacity, 40 + GrowthRoom(40));  // detach leaves the counters as they are
    OnProcessAttach();
    ExpectEmpty(store);
}

// The accessors against the module-wide store, which each test empties first.
class Accessors : public ::testing::Test {
protected:
    void SetUp() override { ResetStore(ModuleStore()); }
    void TearDown() override { ResetStore(ModuleStore()); }
};

TEST_F(Accessors, TableOfReturnValues) {
    const struct {
        const char* name;
        std::int32_t firstValid;
    } expected[] = {{"ZQ_HS", 1}, {"ZQ_LS", 1}, {"ZQ_HHS", 2}, {"ZQ_LLS", 2}, {"ZQ_US", 2}, {"ZQ_DS", 2},
                    {"ZQ_S1", 2}, {"ZQ_P0", 2}, {"ZQ_P1", 2},  {"ZQ_UPP", 2}, {"ZQ_UDD", 2}};
    // Must stop the test on a mismatch, since the loop indexes both tables with the same k.
    ASSERT_EQ(std::size(kAccessors), std::size(expected));
    for (std::size_t k = 0; k < std::size(expected); ++k) {
        EXPECT_STREQ(kAccessors[k].name, expected[k].name);
        EXPECT_EQ(kAccessors[k].firstValid, expected[k].firstValid) << expected[k].name;
    }
}

TEST_F(Accessors, RefuseBeforeAnyPassUnlessTheRecordHasNoBars) {
    for (const AccessorEntry& a : kAccessors) {
        HostCall call(testing::RandomWalk(8, 5, 10));
        EXPECT_EQ(a.fn(call.Record()), -1) << a.name;
        for (float v : call.result) EXPECT_EQ(Bits(v), Bits(Untouched())) << a.name;
        // An emptied store has a computedCount of 0, which matches a record of no bars, so the
        // accessor succeeds with nothing to copy.
        HostCall empty(std::vector<BarRecord>{});
        EXPECT_EQ(a.fn(empty.Record()), a.firstValid) << a.name;
    }
}

TEST_F(Accessors, CopyExactlyTheLastPassBitForBit) {
    const auto bars = testing::RandomWalk(9, 300, 25);
    HostCall pass(bars);
    // FORZQ2 returns -1 even though this pass succeeds, so its return value cannot tell success
    // from failure; the accessor calls below do.
    EXPECT_EQ(FORZQ2(pass.Record()), -1);
    for (float v : pass.result) ASSERT_EQ(Bits(v), Bits(Untouched())) << "the pass writes no result";
    for (const AccessorEntry& a : kAccessors) {
        HostCall same(bars);
        EXPECT_EQ(a.fn(same.Record()), a.firstValid) << a.name;
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ(Bits(same.result[i]), Bits(ModuleStore().series[a.series][i])) << a.name << " " << i;
        // One bar fewer than the pass, 299 against 300, is enough for a refusal, and the refused
        // call must leave the result buffer alone.
        HostCall shorter(std::vector<BarRecord>(bars.begin(), bars.begin() + 299));
        EXPECT_EQ(a.fn(shorter.Record()), -1) << a.name;
        for (float v : shorter.result) ASSERT_EQ(Bits(v), Bits(Untouched())) << a.name;
    }
}

TEST_F(Accessors, DeliverOnlyTheShorterPass) {
    HostCall longPass(testing::RandomWalk(10, 100, 25));
    FORZQ2(longPass.Record());
    HostCall shortPass(testing::RandomWalk(11, 50, 25));
    FORZQ2(shortPass.Record());
    for (const AccessorEntry& a : kAccessors) {
        // A buffer longer than the record: what lies past 50 must stay.
        HostCall call(shortPass.bars);
        // Has to come before Record(), which points the record at the vectors: growing the buffer
        // afterwards could move it and leave the record with a stale pointer.
        call.result.assign(100, Untouched());
        EXPECT_EQ(a.fn(call.Record()), a.firstValid) << a.name;
        for (int i = 50; i < 100; ++i)
            ASSERT_EQ(Bits(call.result[i]), Bits(Untouched())) << a.name << " " << i;
    }
}

TEST_F(Accessors, RefuseAfterAFailedGrowth) {
    const auto bars = testing::RandomWalk(12, 40, 25);
    HostCall ok(bars);
    FORZQ2(ok.Record());
    // Make the next growth fail through the module store's own seam.
    static constexpr HeapSeam kRefusing{[](std::size_t) -> void* { return nullptr; }, std::free};
    // The seam is static because the store holds only a pointer to it. It is set after the 40-bar
    // pass, so that pass still gets its arrays, and is taken out again before the retry.
    ModuleStore().heap = &kRefusing;
    HostCall bigger(testing::RandomWalk(13, 80, 25));
    EXPECT_EQ(FORZQ2(bigger.Record()), -1);
    ModuleStore().heap = nullptr;
    ExpectEmpty(ModuleStore());
    for (const AccessorEntry& a : kAccessors) {
        HostCall call(bigger.bars);
        EXPECT_EQ(a.fn(call.Record()), -1) << a.name;
    }
    EXPECT_EQ(FORZQ2(bigger.Record()), -1);
    HostCall call(bigger.bars);
    // Shows that the retry worked, which the -1 from FORZQ2 does not: the store now holds 80 bars,
    // so the accessor returns its first valid index.
    EXPECT_EQ(ZQ_UPP(call.Record()), 2);
}

}  // namespace
}  // namespace rarere

// FORZQ2 across the charts of a layout: the parked stores of other
// securities (engine/security_states.h), their budget and what each chart
// resumes from.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/pass_resume.h"
#include "engine/security_states.h"
#include "engine/store.h"
#include "test_support.h"

namespace rarere {
namespace {

using testing::CountingHeap;
using testing::kCountingHeap;

// One chart of a layout: its bars, and the pass of the last call on them.
struct Layout {
    SeriesStore current{};
    ParkedStores parked{};
    ResumeCounts counts;

    explicit Layout(std::uint64_t budget) { parked.budget = budget; }
    ~Layout() {
        ResetStore(current);
        ReleaseParked(parked);
    }
    void Pass(const std::vector<BarRecord>& bars) {
        ASSERT_TRUE(EnginePassAmongSecurities(current, parked, bars.data(),
                                              static_cast<std::int32_t>(bars.size()), counts));
    }
    bool Parks(std::int32_t barCount) const {
        for (const SeriesStore& store : parked.store)
            if (Resumable(store) && store.computedCount == barCount) return true;
        return false;
    }
    std::int32_t LargestParked() const {
        std::int32_t largest = 0;
        for (const SeriesStore& store : parked.store)
            if (store.series[0] != nullptr && store.capacity > largest) largest = store.capacity;
        return largest;
    }
};

// Seven charts, then one that takes most of the budget, back to the first
// chart (the large store is parked in its place), then one over the budget
// alone and back again: after every call the parked stores keep the budget,
// the store over it is never parked, and the store just set aside is,
// whenever it fits the budget alone. The stores take the shares of a
// 128 MiB budget that 200,000, 1,500,000 and 1,850,000 bars take, in a
// budget of 2 MiB.
TEST(ParkedStores, KeepTheBudgetAfterEveryCall) {
    constexpr std::uint64_t kBudget = kParkedBytesLimit / 64;
    std::vector<std::vector<BarRecord>> charts;
    for (int k = 0; k < 7; ++k) charts.push_back(testing::RandomWalk(100 + k, 1650, 100.0));
    charts.push_back(testing::RandomWalk(200, 20800, 100.0));
    charts.push_back(testing::RandomWalk(300, 26600, 100.0));
    const auto bytes = [](std::int32_t n) { return StoreBytes(n + GrowthRoom(n)); };
    ASSERT_GT(bytes(26600), kBudget);
    ASSERT_LT(bytes(20800), kBudget);
    ASSERT_GT(bytes(20800) + bytes(1650), kBudget / 8 * 7);
    ASSERT_LT(bytes(1650) * 7, kBudget);

    Layout layout(kBudget);
    const int order[] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 7, 8, 1, 8, 0, 7, 8, 7, 2, 3};
    int call = 0, previous = -1;
    for (const int chart : order) {
        const std::vector<BarRecord>& bars = charts[static_cast<std::size_t>(chart)];
        layout.Pass(bars);
        EXPECT_LE(ParkedBytes(layout.parked), kBudget) << "call " << call << ", chart " << chart;
        EXPECT_LT(layout.LargestParked(), 26600) << "call " << call << ", chart " << chart;
        if (previous >= 0 && previous != 8 && previous != chart) {
            const auto previousCount =
                static_cast<std::int32_t>(charts[static_cast<std::size_t>(previous)].size());
            EXPECT_TRUE(layout.Parks(previousCount)) << "call " << call << ", chart " << chart;
        }
        previous = chart;
        ++call;
    }
}

// Charts of a layout in turn, each with one tick per round: after the first
// round every chart resumes from the carry before its last bar, with more
// charts than the count of parked stores once held, and with charts that
// share their first 20 bars (fill bars) and so their bar 0.
TEST(ParkedStores, EveryChartOfALayoutResumesFromItsOwnPass) {
    struct Case {
        int charts;
        std::int32_t sharedBars;
    };
    for (const Case c : {Case{16, 0}, Case{4, 20}, Case{12, 1}}) {
        std::vector<std::vector<BarRecord>> charts;
        for (int k = 0; k < c.charts; ++k) {
            charts.push_back(testing::RandomWalk(400 + k, 3000, 100.0));
            for (std::int32_t i = 0; i < c.sharedBars; ++i) charts.back()[i] = charts[0][i];
        }
        Layout layout(kParkedBytesLimit);
        for (int round = 0; round < 3; ++round) {
            for (int k = 0; k < c.charts; ++k) {
                std::vector<BarRecord>& bars = charts[static_cast<std::size_t>(k)];
                bars.back().close *= 1.0001f;
                layout.Pass(bars);
                if (round > 0) {
                    EXPECT_EQ(layout.counts.resumedFrom, 2999)
                        << c.charts << " charts sharing " << c.sharedBars << " bars, round " << round
                        << ", chart " << k;
                }
            }
        }
    }
}

// A budget that holds one parked store: a security never seen before takes
// the arrays of the one the budget has no room for, allocating nothing, and
// a much shorter one does not take them.
TEST(ParkedStores, ANewSecurityReusesTheStoreTheBudgetReleases) {
    const std::int32_t n = 3000;
    Layout layout(StoreBytes(n + GrowthRoom(n)) * 3 / 2);
    layout.current.heap = &kCountingHeap;
    for (SeriesStore& store : layout.parked.store) store.heap = &kCountingHeap;
    CountingHeap::Reset(-1);  // no refusal left by another test
    layout.Pass(testing::RandomWalk(1, n, 100.0));
    layout.Pass(testing::RandomWalk(2, n, 100.0));
    CountingHeap::Reset(-1);
    layout.Pass(testing::RandomWalk(3, n - 10, 100.0));
    EXPECT_EQ(CountingHeap::allocations, 0);
    EXPECT_EQ(layout.counts.resumedFrom, -1);
    layout.Pass(testing::RandomWalk(4, 100, 100.0));
    EXPECT_EQ(CountingHeap::allocations, kStoreBlocks);
}

}  // namespace
}  // namespace rarere

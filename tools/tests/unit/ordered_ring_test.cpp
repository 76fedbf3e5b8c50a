// The ordered ring: every run made once and handed in order, from the slot
// that holds it, and a failure on either side stops the run and comes out.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/ordered_ring.h"

namespace rarere::tool {
namespace {

struct Shape {
    std::size_t runs, workers;
};

class OrderedRingTest : public testing::TestWithParam<Shape> {};

TEST_P(OrderedRingTest, HandsEveryRunInOrderFromItsSlot) {
    const auto [runs, workers] = GetParam();
    // The extra element keeps the vector non-empty whatever RingSlots returns. The start value,
    // the largest size_t, equals no run number here, so a slot handed before it was made fails the
    // comparison.
    std::vector<std::size_t> slots(RingSlots(workers) + 1, ~std::size_t{0});
    // Makes may overlap on several threads, so the counters are atomic. The handed list has no
    // lock and relies on hands coming one at a time.
    std::vector<std::atomic<int>> made(runs);
    std::vector<std::size_t> handed;
    RunOrderedRing(
        runs, workers,
        [&](std::size_t run, std::size_t slot) {
            // A failed ASSERT returns from this lambda only, which also keeps the bad slot from
            // being written below.
            ASSERT_LT(slot, std::max<std::size_t>(1, RingSlots(workers)));
            // Runs 3, 10, 17 and so on finish late, so later runs are often ready before them.
            if (run % 7 == 3) std::this_thread::sleep_for(std::chrono::microseconds(200));  // out of step
            slots[slot] = run;
            ++made[run];
        },
        [&](std::size_t run, std::size_t slot) {
            EXPECT_EQ(slots[slot], run) << "the slot was made again before it was handed";
            handed.push_back(run);
        });
    // This has to stop the test on a mismatch, because the loop below indexes handed by run.
    ASSERT_EQ(handed.size(), runs);
    for (std::size_t run = 0; run < runs; ++run) {
        EXPECT_EQ(handed[run], run);
        EXPECT_EQ(made[run], 1) << "run " << run;
    }
}

// GoogleTest wants unique names of letters, digits and underscores, such as 100_runs_8_workers.
std::string ShapeName(const testing::TestParamInfo<Shape>& shape) {
    return std::to_string(shape.param.runs) + "_runs_" + std::to_string(shape.param.workers) + "_workers";
}

INSTANTIATE_TEST_SUITE_P(Shapes, OrderedRingTest,
                         testing::Values(Shape{0, 4}, Shape{1, 4}, Shape{5, 1}, Shape{3, 8}, Shape{100, 8},
                                         Shape{1000, 3}),
                         ShapeName);

TEST(OrderedRing, AFailedMakeStopsTheHandingAndComesOut) {
    std::vector<std::size_t> handed;
    EXPECT_THROW(RunOrderedRing(
                     200, 4,
                     [](std::size_t run, std::size_t) {
                         if (run == 37) throw std::runtime_error("make");
                     },
                     [&](std::size_t run, std::size_t) { handed.push_back(run); }),
                 std::runtime_error);
    // Run 37 never gets made, so at most runs 0 to 36 can be handed. Fewer is fine, since the stop
    // may come sooner, but what was handed must be an unbroken start of the order.
    ASSERT_LE(handed.size(), 37u);
    for (std::size_t k = 0; k < handed.size(); ++k) EXPECT_EQ(handed[k], k);
}

TEST(OrderedRing, AFailedHandIsTheErrorReported) {
    try {
        RunOrderedRing(
            200, 4,
            [](std::size_t run, std::size_t) {
                // Makes running ahead may fail at run 21 before run 5 is handed, so both errors
                // can arise in one call. The runtime_error is not caught below and would fail the
                // test.
                if (run > 20) throw std::runtime_error("make");
            },
            [](std::size_t run, std::size_t) {
                if (run == 5) throw std::logic_error("hand");
            });
        FAIL() << "nothing thrown";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "hand");
    }
}

}  // namespace
}  // namespace rarere::tool

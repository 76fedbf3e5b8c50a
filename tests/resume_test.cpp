// FORZQ2's resuming passes against whole passes, through the exports, at
// every kernel level in turn (resume/resume_trials.h). RARERE_RESUME_TRIALS
// sets the number of trials for a long run.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "engine/engine_pass.h"
#include "engine/pass_resume.h"
#include "engine/pass_schedule.h"
#include "fastdiff/diff_cases.h"
#include "engine/store.h"
#include "resume/linked_module.h"
#include "resume/resume_trials.h"

namespace rarere {
namespace {

TEST(ResumingPass, EveryEditGivesTheWholePassBits) {
    resume::EngineExports exports = resume::LinkedExports();
    const resume::ModuleHooks hooks = resume::LinkedHooks();
    resume::TrialReport report;
    resume::RunTrials(exports, hooks, resume::TrialsFromEnvironment(20), 2027, report);
    resume::PrintReport(report);
    EXPECT_TRUE(report.failures.empty());
    resume::LinkedHooks().reload(exports);
}

TEST(ResumingPass, KeepsTheWholePassNanPayloads) {
    resume::EngineExports exports = resume::LinkedExports();
    resume::TrialReport report;
    resume::RunNanPairCases(exports, report);
    for (const std::string& line : report.failures) ADD_FAILURE() << line;
    resume::LinkedHooks().reload(exports);
}

// A live chart of 300 bars gets 600 more, one at a time: the store grows
// with room for as many bars as it holds, so only one of the appends runs a
// whole pass; at 1,000,000 bars the room is a sixteenth (and 64), no more.
TEST(ResumingPass, AppendsSeldomGrowTheStore) {
    const std::vector<BarRecord> bars = fastdiff::RandomWalkBars(41, 1000000, 100.0);
    SeriesStore store{};
    ResumeCounts counts;
    int whole = 0;
    for (std::int32_t n = 300; n <= 900; ++n) {
        ASSERT_TRUE(EnginePassResuming(store, bars.data(), n, counts));
        if (counts.resumedFrom < 0) ++whole;
    }
    EXPECT_EQ(whole, 2) << "the first pass and one growth";
    ASSERT_TRUE(EnginePassResuming(store, bars.data(), 1000000, counts));
    EXPECT_LE(store.capacity, 1000000 + 1000000 / 16 + 64);
    ResetStore(store);
}

// A long pass saves its carries in the stretches only every
// kSparserCarryStride bars: a change far back goes on from the latest one
// before it and still gives every bit of a whole pass.
TEST(ResumingPass, GoesOnFromASparserCarryInALongPass) {
    constexpr std::int32_t n = kSparserCarriesFromBars + 75000;
    ASSERT_EQ(LaneSaveStride(n), kSparserCarryStride);
    std::vector<BarRecord> bars = fastdiff::RandomWalkBars(34, n, 100.0);
    SeriesStore store{}, whole{};
    ResumeCounts counts;
    ASSERT_TRUE(EnginePassResuming(store, bars.data(), n, counts));
    for (const std::int32_t changeAt : {n / 3 * 2 + 17, n - 5000}) {
        bars[static_cast<std::size_t>(changeAt)].low *= 0.999f;
        ASSERT_TRUE(EnginePassResuming(store, bars.data(), n, counts));
        EXPECT_EQ(counts.firstChanged, changeAt);
        EXPECT_LE(counts.resumedFrom, changeAt);
        EXPECT_GT(counts.resumedFrom, changeAt - kSparserCarryStride);
        ASSERT_TRUE(EnginePass(whole, bars.data(), n));
        for (int id = 0; id < kSeriesCount; ++id)
            for (std::int32_t i = 0; i < n; ++i)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(store.series[id][i]),
                          std::bit_cast<std::uint32_t>(whole.series[id][i]))
                    << "series " << id << " bar " << i << " after a change at " << changeAt;
    }
    ResetStore(store);
    ResetStore(whole);
}

// Where each kind of change makes the pass go on from, in a pass one bar at
// a time (3,000 bars) and ones of stretches side by side (20,000 bars, and
// 70,000, whose stretches save their carries more sparsely).
TEST(ResumingPass, GoesOnFromTheLatestSavedCarry) {
    for (const std::int32_t n : {3000, 20000, 70000}) {
        std::vector<BarRecord> bars = fastdiff::RandomWalkBars(31, n + 300, 100.0);
        bars.resize(static_cast<std::size_t>(n));
        SeriesStore store{};
        ResumeCounts counts;
        ASSERT_TRUE(EnginePassResuming(store, bars.data(), n, counts));
        EXPECT_EQ(counts.resumedFrom, -1) << n << ": the first pass is whole";
        // kBefore: from a saved carry within kSavedCarryStride bars before the
        // first changed bar, whether the bars there ran one at a time or in
        // stretches side by side (within kSparseCarryStride in a long pass).
        constexpr std::int32_t kBefore = -2;
        const std::int32_t stride = LaneSaveStride(n);
        struct Step {
            const char* name;
            std::int32_t changeAt;  // -1: none
            std::int32_t count;
            std::int32_t firstChanged, resumedFrom;
        };
        const Step steps[] = {
            {"identical", -1, n, n, n},
            {"tick", n - 1, n, n - 1, n - 1},
            {"append one", -1, n + 1, n, n},
            {"append some", -1, n + 200, n + 1, n + 1},
            {"append one more", -1, n + 201, n + 200, n + 200},
            {"tick after the append", n + 200, n + 201, n + 200, n + 200},
            {"change at two thirds", n / 3 * 2, n + 201, n / 3 * 2, kBefore},
            {"change 100 bars back", n - 100, n + 200, n - 100, kBefore},
            {"shrink by 50", -1, n - 50, n - 50, kBefore},
            {"change at bar 1", 1, n - 50, 1, -1},
        };
        for (const Step& step : steps) {
            if (step.changeAt >= 0) bars[static_cast<std::size_t>(step.changeAt)].close *= 1.001f;
            if (step.count > static_cast<std::int32_t>(bars.size())) {
                const auto more =
                    fastdiff::RandomWalkBars(32, step.count - static_cast<std::int32_t>(bars.size()), 100.0);
                bars.insert(bars.end(), more.begin(), more.end());
            }
            ASSERT_TRUE(EnginePassResuming(store, bars.data(), step.count, counts));
            EXPECT_EQ(counts.firstChanged, step.firstChanged) << n << " " << step.name;
            if (step.resumedFrom == kBefore) {
                EXPECT_LE(counts.resumedFrom, counts.firstChanged) << n << " " << step.name;
                EXPECT_GT(counts.resumedFrom, counts.firstChanged - stride) << n << " " << step.name;
            } else {
                EXPECT_EQ(counts.resumedFrom, step.resumedFrom) << n << " " << step.name;
            }
        }
        // A live chart: a bar appended and the last bar ticked, over and over,
        // each call one bar from the carry before the last bar (the carries of
        // earlier last bars make room for the new ones).
        std::int32_t count = n - 50;
        const auto live = fastdiff::RandomWalkBars(33, 600, 100.0);
        bars.resize(static_cast<std::size_t>(count));
        for (const BarRecord& bar : live) {
            if (count == store.capacity) break;  // within the room the store grew with
            bars.push_back(bar);
            ++count;
            ASSERT_TRUE(EnginePassResuming(store, bars.data(), count, counts));
            ASSERT_EQ(counts.resumedFrom, count - 1) << n << " appended to " << count;
            bars.back().close *= 1.0001f;
            ASSERT_TRUE(EnginePassResuming(store, bars.data(), count, counts));
            ASSERT_EQ(counts.resumedFrom, count - 1) << n << " ticked at " << count;
        }
        // Another pass writes the store: it is no longer the resuming pass's own.
        EnginePassLiteral(store, bars.data(), n - 50);
        ASSERT_TRUE(EnginePassResuming(store, bars.data(), n - 50, counts));
        EXPECT_EQ(counts.resumedFrom, -1) << n << " after another pass";
        ResetStore(store);
    }
}

}  // namespace
}  // namespace rarere

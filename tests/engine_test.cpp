#include <gtest/gtest.h>

#include "host/exports.h"
#include "engine/store.h"
#include "math/linear_fit.h"
#include "test_support.h"

namespace rarere {
namespace {

using testing::Bar;
using testing::Bits;
using testing::HostCall;

// Runs FORZQ2 on the module-wide store, which each test empties first.
class EnginePass : public ::testing::Test {
protected:
    void SetUp() override { ResetStore(ModuleStore()); }
    void TearDown() override { ResetStore(ModuleStore()); }

    static const float* Run(std::vector<BarRecord> bars, SeriesId id = HS) {
        HostCall call(std::move(bars));
        EXPECT_EQ(FORZQ2(call.Record()), -1);
        EXPECT_EQ(ModuleStore().computedCount, call.record.barCount);
        return ModuleStore().series[id];
    }
    static const float* Series(SeriesId id) { return ModuleStore().series[id]; }
};

std::vector<BarRecord> BarsAround(const std::vector<float>& closes) {
    std::vector<BarRecord> bars;
    for (float c : closes) bars.push_back(Bar(c + 1, c - 1, c));
    return bars;
}

TEST_F(EnginePass, ZeroBarsChangeNoElement) {
    Run(testing::RandomWalk(1, 10, 30));
    std::vector<std::vector<float>> before;
    for (float* array : ModuleStore().series) before.emplace_back(array, array + 10);
    Run({});
    EXPECT_EQ(ModuleStore().computedCount, 0);
    for (int id = 0; id < kSeriesCount; ++id)
        for (int i = 0; i < 10; ++i) ASSERT_EQ(Bits(Series(SeriesId(id))[i]), Bits(before[id][i]));
}

TEST_F(EnginePass, OneBar) {
    Run({Bar(12.0f, 8.5f, 10.5f)});
    for (SeriesId id : {HS, LS, hsRef, lsRef}) EXPECT_EQ(Series(id)[0], 10.5f) << id;
    for (SeriesId id : {HHS, LLS, S1, P0, P1, UPP, UDD}) EXPECT_EQ(Bits(Series(id)[0]), 0u) << id;
    EXPECT_EQ(Series(US)[0], 3.5f);  // 2 x halfRange, halfRange = (12 - 8.5) x 0.5
    EXPECT_EQ(Series(DS)[0], -3.5f);
}

TEST_F(EnginePass, AverageOfTheHighsGrowsItsPeriodUpTo60Bars) {
    // With every low 0 the lower band is -2 x halfRange = -emaHigh.
    std::vector<BarRecord> bars = {Bar(10, 0, 5), Bar(13, 0, 5), Bar(16, 0, 5)};
    Run(bars);
    EXPECT_EQ(Series(DS)[0], -10.0f);
    EXPECT_EQ(Series(DS)[1], -12.0f);
    EXPECT_EQ(Series(DS)[2], -14.0f);
    EXPECT_EQ(Series(US)[1], 25.0f);  // line through 10, 13 ends at 13, plus 12

    bars = testing::RandomWalk(2, 200, 50);
    for (BarRecord& bar : bars) bar.low = 0.0f;
    Run(bars);
    float average = bars[0].high;
    for (int i = 1; i < 200; ++i) {
        const int k = i < 59 ? i : 59;  // weight 2 / (k + 2): 2/61 from bar 59 on
        average = static_cast<float>((static_cast<double>(average) * k + 2.0 * bars[i].high) / (k + 2));
        ASSERT_EQ(Bits(Series(DS)[i]), Bits(-average)) << "bar " << i;
    }
}

TEST_F(EnginePass, TrendLinesFollowTheRunOfS1) {
    // 10, 9, 11: the close crosses above the previous bar's line at bar 2.
    // S1 has never been off since bar 2, so bar 3's window reaches bar 0.
    Run(BarsAround({10, 9, 11, 12, 12.5f}));
    EXPECT_EQ(Series(S1)[2], 1.0f);
    EXPECT_EQ(Series(hsRef)[2], 9.0f);
    EXPECT_EQ(Series(hsRef)[3], 11.0f);  // HS[2], still the close
    EXPECT_EQ(Bits(Series(HS)[3]), Bits(FitEndValue(Series(highCopy), 0, 4).value));
    EXPECT_EQ(Bits(Series(LS)[3]), Bits(FitEndValue(Series(lowCopy), 0, 4).value));
    EXPECT_EQ(Bits(Series(HS)[4]), Bits(FitEndValue(Series(highCopy), 0, 5).value));

    // Off at bars 2 to 4, on at bar 5: bar 6's lines run through bars 5 and 6.
    Run(BarsAround({10, 11, 12, 13, 12, 14, 15, 16}));
    const float s1[] = {0, 0, 0, 0, 0, 1, 1, 1};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Series(S1)[i], s1[i]) << i;
    EXPECT_EQ(Bits(Series(HS)[6]), Bits(FitEndValue(Series(highCopy), 5, 2).value));
    EXPECT_EQ(Bits(Series(LS)[6]), Bits(FitEndValue(Series(lowCopy), 5, 2).value));
    EXPECT_EQ(Bits(Series(HS)[7]), Bits(FitEndValue(Series(highCopy), 5, 3).value));
}

TEST_F(EnginePass, TouchingALineKeepsTheEarlierGap) {
    // Bar 2 closes on its reference (gap stays -1), so bar 3's rise is a crossing.
    Run(BarsAround({10, 9, 9, 11}));
    EXPECT_EQ(Series(S1)[2], 0.0f);
    EXPECT_EQ(Series(S1)[3], 1.0f);
    Run(BarsAround(std::vector<float>(40, 10.0f)));
    for (int i = 0; i < 40; ++i) EXPECT_EQ(Series(S1)[i], 0.0f) << i;
}

TEST_F(EnginePass, FlatPrices) {
    Run(std::vector<BarRecord>(30, Bar(10.5f, 9.5f, 10.0f)));
    for (int i = 0; i < 30; ++i) {
        const bool lined = i == 1 || i == 2;
        EXPECT_EQ(Series(HHS)[i], lined ? 10.5f : 0.0f) << i;
        EXPECT_EQ(Series(LLS)[i], lined ? 9.5f : 0.0f) << i;
        EXPECT_EQ(Series(P0)[i], i >= 4 ? 1.0f : 0.0f) << i;
        EXPECT_EQ(Series(S1)[i], 0.0f) << i;
        EXPECT_EQ(Series(P1)[i], 0.0f) << i;
    }
}

TEST_F(EnginePass, ChannelLinesAreZeroUntilTheFirstBarThatBeginsLong) {
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        const auto bars = testing::RandomWalk(seed, 400, 10.0 * static_cast<double>(seed));
        Run(bars);
        int firstLong = 400;  // first bar that begins long
        for (int i = 0; i + 1 < 400; ++i)
            if (Series(P1)[i] == 1.0f) {
                firstLong = i + 1;
                break;
            }
        ASSERT_LT(firstLong, 400) << "seed " << seed;
        EXPECT_EQ(Series(HHS)[0], 0.0f);
        for (int i = 3; i <= firstLong; ++i) {
            ASSERT_EQ(Series(HHS)[i], 0.0f) << "seed " << seed << " bar " << i;
            ASSERT_EQ(Series(LLS)[i], 0.0f) << "seed " << seed << " bar " << i;
        }
        for (SeriesId id : {S1, UPP, UDD, P0, P1}) {
            EXPECT_EQ(Bits(Series(id)[0]), 0u);
            EXPECT_EQ(Bits(Series(id)[1]), 0u);
        }
    }
}

TEST_F(EnginePass, SeriesDependOnlyOnTheirOwnBars) {
    const auto bars = testing::SampleBars();
    const int n = static_cast<int>(bars.size());
    Run(bars);
    std::vector<std::vector<float>> first;
    for (float* array : ModuleStore().series) first.emplace_back(array, array + n);
    Run(testing::RandomWalk(3, 2 * n, 7));  // grows the store in between
    Run(testing::RandomWalk(4, 100, 7000));
    Run(bars);
    for (int id = 0; id < kSeriesCount; ++id)
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(Bits(Series(SeriesId(id))[i]), Bits(first[id][i])) << id << " " << i;
    // A prefix of the bars gives a prefix of the series: the engine looks back only.
    Run(std::vector<BarRecord>(bars.begin(), bars.begin() + 500));
    for (int id = 0; id < kSeriesCount; ++id)
        for (int i = 0; i < 500; ++i)
            ASSERT_EQ(Bits(Series(SeriesId(id))[i]), Bits(first[id][i])) << id << " " << i;
}

}  // namespace
}  // namespace rarere

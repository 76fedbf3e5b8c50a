#include <gtest/gtest.h>

#include "engine/regime.h"
#include "host/exports.h"
#include "engine/store.h"
#include "math/linear_fit.h"
#include "test_support.h"

namespace rarere {
namespace {

using testing::Bits;
using testing::HostCall;

// A bar on which no condition holds: the close lies between the bands, the
// lower channel line is not below the lower band, the upper not above the upper.
RegimeInputs QuietBar() {
    RegimeInputs in{};
    in.close = 10;
    in.close1 = 10;
    in.close2 = 10;
    in.previousHigh = 10.5f;
    in.halfRange = 0.5f;
    in.us = 20;
    in.ds = 5;
    in.hhs = 15;
    in.lls = 6;
    in.prevUS = 20;
    in.prevDS = 5;
    in.prevHHS = 15;
    in.prevLLS = 6;
    in.hhsGap = -1;
    in.prevHhsGap = -1;
    in.llsGap = -1;
    in.prevLlsGap = -1;
    return in;
}

// Bars that close above the channel and cross it, as crossEntry needs.
RegimeInputs CrossingUp(RegimeInputs in) {
    in.prevLLS = 4;  // below prevDS = 5
    in.hhsGap = 1;
    in.prevHhsGap = -1;
    in.close = 11;
    in.previousHigh = 10.5f;
    in.close2 = 10;
    return in;
}

RegimeInputs CrossingDown(RegimeInputs in) {
    in.prevHHS = 21;  // above prevUS = 20
    in.llsGap = 1;
    in.prevLlsGap = -1;
    in.close1 = in.close + 1;
    in.close2 = in.close + 1;
    return in;
}

struct TransitionCase {
    const char* name;
    RegimeState before;
    RegimeInputs in;
    RegimeState after;
};

TEST(RegimeStep, Transitions) {
    auto with = [](RegimeInputs in, float close) {
        in.close = close;
        return in;
    };
    RegimeInputs breakout = QuietBar();
    breakout.prevHHS = 19;  // the greater of prevUS 20 and prevHHS 19 is the level
    const TransitionCase cases[] = {
        {"quiet flat bar keeps a zero trough", {0, 0, 0}, QuietBar(), {0, 0, 0}},
        {"flat lowers the trough", {0, 3, 11}, QuietBar(), {0, 3, 10}},
        {"flat never raises the trough", {0, 3, 9}, QuietBar(), {0, 3, 9}},
        {"breakout at the level exactly", {0, 0, 0}, with(breakout, 20), {0, 0, 0}},
        {"breakout above the level", {0, 0, 0}, with(breakout, 20.5f), {1, 20.5f, 0}},
        // flatTrough 8 + 5 x 0.5 = 10.5
        {"rebound at the level exactly", {0, 0, 8}, with(QuietBar(), 10.5f), {0, 0, 8}},
        {"rebound above the level", {0, 0, 8}, with(QuietBar(), 10.75f), {1, 10.75f, 8}},
        {"no rebound from a zero trough", {0, 0, 0}, with(QuietBar(), 19), {0, 0, 0}},
        {"cross entry", {0, 4, 12}, CrossingUp(QuietBar()), {1, 11, 12}},
        {"cross entry in a long bar does nothing", {1, 13, 12}, CrossingUp(QuietBar()), {1, 13, 12}},
        // longPeak 12 - 5 x 0.25 = 10.75
        {"pullback at the level exactly",
         {1, 12, 3},
         [] {
             auto in = QuietBar();
             in.halfRange = 0.25f;
             in.close = 10.75f;
             return in;
         }(),
         {1, 12, 3}},
        {"pullback below the level",
         {1, 12, 3},
         [] {
             auto in = QuietBar();
             in.halfRange = 0.25f;
             in.close = 10.5f;
             return in;
         }(),
         {0, 12, 10.5f}},
        // the smaller of prevDS 5 and prevLLS 6 is the level
        {"breakdown at the level exactly", {1, 6, 3}, with(QuietBar(), 5), {1, 6, 3}},
        {"breakdown below the level", {1, 6, 3}, with(QuietBar(), 4.5f), {0, 6, 4.5f}},
        {"long raises the peak", {1, 9, 3}, QuietBar(), {1, 10, 3}},
        {"cross exit", {1, 12, 3}, CrossingDown(with(QuietBar(), 11.5f)), {0, 12, 11.5f}},
        {"cross exit in a flat bar does nothing",
         {0, 12, 11},
         CrossingDown(with(QuietBar(), 11.5f)),
         {0, 12, 11}},
        {"enter and leave in one bar", {0, 7, 12}, CrossingDown(with(breakout, 20.5f)), {0, 20.5f, 20.5f}},
    };
    for (const TransitionCase& c : cases) {
        RegimeState state = c.before;
        RegimeStep(state, c.in);
        EXPECT_EQ(state.regime, c.after.regime) << c.name;
        EXPECT_EQ(state.longPeak, c.after.longPeak) << c.name;
        EXPECT_EQ(state.flatTrough, c.after.flatTrough) << c.name;
    }
}

TEST(RegimeStep, StopLinesFromTheirCandidates) {
    const RegimeState fresh{0, 0, 0};
    RegimeState state = fresh;
    // No trough, no channel candidate: the band or close x 100.
    StopLines stops = RegimeStep(state, QuietBar());
    EXPECT_EQ(stops.upper, 20.0f);
    EXPECT_EQ(stops.lower, 5.0f);
    RegimeInputs low = QuietBar();
    low.close = 0.1f;  // close x 100 below the upper band, close x 0.1 below the lower
    state = fresh;
    stops = RegimeStep(state, low);
    EXPECT_EQ(Bits(stops.upper), Bits(static_cast<float>(static_cast<double>(0.1f) * 100.0)));
    EXPECT_EQ(stops.lower, 5.0f);

    // The channel candidates apply when the channel pokes outside the bands.
    RegimeInputs outside = QuietBar();
    outside.lls = 4;  // below DS 5: upper stop may use max(HHS, previous high, close 2 back)
    outside.hhs = 18;
    outside.us = 25;
    outside.previousHigh = 17;
    state = fresh;
    EXPECT_EQ(RegimeStep(state, outside).upper, 18.0f);
    outside.hhs = 26;  // above US 25: lower stop may use min(LLS, close 1 back, close 2 back)
    outside.lls = 7;
    outside.ds = 6.5f;
    outside.close1 = 9;
    state = fresh;
    stops = RegimeStep(state, outside);
    EXPECT_EQ(stops.upper, 25.0f);  // min(US, close x 100, max(26, 17, 10))
    EXPECT_EQ(stops.lower, 7.0f);   // max(DS 6.5, close x 0.1, min(7, 9, 10))

    // Trough and peak candidates: 5 x halfRange from the kept extremes, in
    // every regime.
    state = RegimeState{1, 16, 9};
    stops = RegimeStep(state, QuietBar());
    EXPECT_EQ(stops.upper, 11.5f);  // 9 + 2.5
    EXPECT_EQ(stops.lower, 13.5f);  // 16 - 2.5: the lower stop above the close
}

TEST(RegimeStep, TenthIsTheDoublePrecisionConstant) {
    // Find a close where close x 0.1 and close x 0.1f round to different floats.
    float close = 1.0f;
    while (static_cast<float>(close * 0.1) == static_cast<float>(close * static_cast<double>(0.1f)))
        close += 1.0f;
    RegimeInputs in = QuietBar();
    in.close = close;
    in.close1 = in.close2 = close;
    in.us = close * 1000;  // no band or channel candidate wins
    in.ds = -1;
    in.hhs = in.lls = 0;
    RegimeState state{0, 0, 0};
    EXPECT_EQ(Bits(RegimeStep(state, in).lower), Bits(static_cast<float>(close * 0.1))) << close;
}

class RegimeInPass : public ::testing::Test {
protected:
    void SetUp() override { ResetStore(ModuleStore()); }
    void TearDown() override { ResetStore(ModuleStore()); }
    static const float* Series(SeriesId id) { return ModuleStore().series[id]; }
};

TEST_F(RegimeInPass, OneAndTwoBarPassesStayFlatAndWriteNoStops) {
    for (int n : {1, 2}) {
        HostCall call(testing::RandomWalk(20, n, 40));
        FORZQ2(call.Record());
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(Bits(Series(P1)[i]), 0u);
            EXPECT_EQ(Bits(Series(UPP)[i]), 0u);
            EXPECT_EQ(Bits(Series(UDD)[i]), 0u);
        }
    }
}

// The channel lines of bar i + 1 span the bars since the first bar that began
// in the current regime, the next bar included, at most 11: P1 feeds back.
TEST_F(RegimeInPass, ChannelWindowFollowsTheRegime) {
    const auto bars = testing::SampleBars();
    const int n = static_cast<int>(bars.size());
    HostCall call(bars);
    FORZQ2(call.Record());
    int changes = 0;
    int longest = 0;
    int runStart = -1;  // first bar that began in the current regime; -1 while it never changed
    std::vector<int> windows(n, 20);
    for (int i = 2; i + 1 < n; ++i) {
        const float began = Series(P1)[i - 1];
        if (i > 2 && began != Series(P1)[i - 2]) {
            runStart = i;
            ++changes;
        }
        const int run =
            runStart < 0 ? 0 : i - runStart + 1;  // bars that began in this regime, bar i included
        windows[i + 1] = run <= 10 ? run + 1 : 11;
    }
    for (int i = 3; i < n; ++i) {
        const int w = windows[i];
        longest = w > longest ? w : longest;
        ASSERT_EQ(Bits(Series(HHS)[i]), Bits(FitEndValue(Series(high2), i - w + 1, w).value)) << i;
        ASSERT_EQ(Bits(Series(LLS)[i]), Bits(FitEndValue(Series(low2), i - w + 1, w).value)) << i;
    }
    EXPECT_GE(changes, 20);
    EXPECT_EQ(longest, 11);
}

TEST_F(RegimeInPass, LongStretchGrowsTheChannelWindowToEleven) {
    // An accelerating rise enters long early and never leaves.
    std::vector<BarRecord> bars;
    for (int i = 0; i < 40; ++i) {
        const float c = static_cast<float>(10.0 * (1.0 + 0.003 * i * i));
        bars.push_back(testing::Bar(c * 1.01f, c * 0.99f, c));
    }
    HostCall call(bars);
    FORZQ2(call.Record());
    int firstLong = -1;
    for (int i = 0; i < 40; ++i) {
        if (Series(P1)[i] == 1.0f && firstLong < 0) firstLong = i;
        if (firstLong >= 0) {
            ASSERT_EQ(Series(P1)[i], 1.0f) << "stays long at " << i;
        }
    }
    ASSERT_GE(firstLong, 2);
    ASSERT_LT(firstLong, 20);
    // Bar firstLong + 1 is the first that begins long: HHS is 0 there, then
    // the window grows by one bar a bar until it holds 11.
    EXPECT_EQ(Series(HHS)[firstLong + 1], 0.0f);
    for (int w = 2; firstLong + w < 40; ++w) {
        const int i = firstLong + w;
        const int window = w < 11 ? w : 11;
        ASSERT_EQ(Bits(Series(HHS)[i]), Bits(FitEndValue(Series(high2), i - window + 1, window).value)) << i;
    }
}

}  // namespace
}  // namespace rarere

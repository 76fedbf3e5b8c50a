// rarere.Engine's C++ state (python/src/engine_stream.h) natively, so that it
// also runs under the sanitizers: random steps of every kind against a
// whole pass on the same bars, bit for bit; a failed growth changes nothing;
// copies and images go on as the original.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/engine_pass.h"
#include "engine/store.h"
#include "engine_stream.h"
#include "host/exports_table.h"

namespace rarere::python {
namespace {

// Holds each accessor's first valid index in list order; ExpectWholePass uses the same k for this
// array, StreamSeries and kAccessorSeries, so the three must agree on their order.
constexpr std::int32_t kFirstValid[kStreamSeries] = {
#define RARERE_TEST_FIRST(exportName, series, firstValid) firstValid,
    RARERE_ACCESSOR_LIST(RARERE_TEST_FIRST)
#undef RARERE_TEST_FIRST
};

// Comparing bits tells 0.0f from -0.0f and lets a NaN equal an identical NaN, neither of which ==
// on floats does.
std::uint32_t Bits(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

struct Prices {
    std::vector<float> high, low, close;
    std::int32_t Count() const { return static_cast<std::int32_t>(close.size()); }
};

// The stream's series against a whole pass on a fresh store: bit for bit,
// NaN before each first valid index.
void ExpectWholePass(const EngineStream& s, const Prices& p, const std::string& where) {
    const std::int32_t n = p.Count();
    ASSERT_EQ(StreamCount(s), n) << where;
    std::vector<BarRecord> bars(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        // Zeroes the fields that the three assignments below do not set.
        bars[i] = BarRecord{};
        bars[i].high = p.high[i];
        bars[i].low = p.low[i];
        bars[i].close = p.close[i];
    }
    SeriesStore whole{};
    ASSERT_TRUE(EnginePass(whole, bars.data(), n));
    for (int k = 0; k < kStreamSeries; ++k) {
        const float* got = StreamSeries(s, k);
        const float* expected = whole.series[kAccessorSeries[k]];
        for (std::int32_t i = 0; i < n; ++i) {
            // Up to the first valid index any NaN will do, whatever its bits; from there on the
            // bits must match exactly.
            if (i < kFirstValid[k]) {
                ASSERT_TRUE(std::isnan(got[i])) << where << " series " << k << " bar " << i;
            } else {
                ASSERT_EQ(Bits(got[i]), Bits(expected[i])) << where << " series " << k << " bar " << i;
            }
        }
    }
    ResetStore(whole);
}

// A price walk with a fixed seed: every new Walk yields the same bars, and successive calls on one
// object continue the sequence.
struct Walk {
    std::mt19937 rng{36};
    float close = 100.0f;

    void Bar(float& h, float& l, float& c) {
        std::normal_distribution<double> step(0.0, 0.01);
        close = static_cast<float>(close * std::exp(step(rng)));
        // Written as a negation so that a NaN close, for which both comparisons are false, also
        // goes back to 100.
        if (!(close > 1e-3f && close < 1e6f)) close = 100.0f;
        h = close * 1.005f;
        l = close * 0.995f;
        c = close;
        static const float kSpecials[] = {
            0.0f,   -0.0f,  std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
            1e-40f, -1e-40f};
        // About one bar in thirty gets a zero, an infinity or a subnormal in one of its three
        // prices. Only the outputs change, not the member close, so the walk itself goes on from
        // an ordinary price.
        if (std::uniform_int_distribution<int>(0, 29)(rng) == 0) {
            float* pick[] = {&h, &l, &c};
            *pick[std::uniform_int_distribution<int>(0, 2)(rng)] =
                kSpecials[std::uniform_int_distribution<int>(0, 5)(rng)];
        }
    }

    // The walk's next `count` bars.
    Prices Bars(int count) {
        Prices p;
        for (int i = 0; i < count; ++i) {
            float h, l, c;
            Bar(h, l, c);
            p.high.push_back(h), p.low.push_back(l), p.close.push_back(c);
        }
        return p;
    }
};

// Keeps p as a plain model of the bars and applies each random step to both p and the stream, then
// checks the stream against a whole pass over p. The rolls give 40% add, 35% update, 13% remove,
// 6% append and 6% run.
TEST(EngineStream, RandomStepsGiveTheWholePassBits) {
    const char* env = std::getenv("RARERE_STREAM_STEPS");
    const int steps = env != nullptr ? std::atoi(env) : 400;
    Walk walk;
    Prices p;
    EngineStream s;
    int counts[5] = {};
    for (int step = 0; step < steps; ++step) {
        const int roll = std::uniform_int_distribution<int>(0, 99)(walk.rng);
        std::string kind;
        // With no bars left the step is an add whatever the roll, since update and remove need a
        // bar to work on.
        if (roll < 40 || p.Count() == 0) {
            float h, l, c;
            walk.Bar(h, l, c);
            StreamAppend(s, &h, &l, &c, 1);
            p.high.push_back(h), p.low.push_back(l), p.close.push_back(c);
            kind = "add", ++counts[0];
        } else if (roll < 75) {
            float h, l, c;
            walk.Bar(h, l, c);
            StreamUpdate(s, h, l, c);
            p.high.back() = h, p.low.back() = l, p.close.back() = c;
            kind = "update", ++counts[1];
        } else if (roll < 88) {
            // The draw is capped at the bars present, so with 2 bars and a draw of 4 both go and
            // the stream becomes empty.
            const std::int32_t k =
                std::min(p.Count(), std::uniform_int_distribution<std::int32_t>(1, 5)(walk.rng));
            StreamRemove(s, k);
            for (auto* v : {&p.high, &p.low, &p.close}) v->resize(v->size() - static_cast<std::size_t>(k));
            kind = "remove", ++counts[2];
        } else if (roll < 94) {
            const int k = std::uniform_int_distribution<int>(1, 700)(walk.rng);
            const Prices added = walk.Bars(k);
            StreamAppend(s, added.high.data(), added.low.data(), added.close.data(), k);
            for (int i = 0; i < k; ++i)
                p.high.push_back(added.high[i]), p.low.push_back(added.low[i]),
                    p.close.push_back(added.close[i]);
            kind = "append", ++counts[3];
        } else {
            // Moves one close to the next float towards zero (a zero stays as it is), so the run
            // gets as many bars as the stream holds, with a minimal change somewhere among them.
            if (p.Count() > 10) {
                const auto at = std::uniform_int_distribution<std::size_t>(0, p.close.size() - 1)(walk.rng);
                p.close[at] = std::nextafter(p.close[at], 0.0f);
            }
            StreamRun(s, p.high.data(), p.low.data(), p.close.data(), p.Count());
            kind = "run", ++counts[4];
        }
        ExpectWholePass(s, p, "step " + std::to_string(step) + " " + kind);
        // A failed ASSERT returns only from ExpectWholePass; this check ends the test at the first
        // bad step.
        if (HasFatalFailure()) return;
    }
    // Each kind of step must have occurred, so a RARERE_STREAM_STEPS too small to draw all five
    // fails here.
    for (int c : counts) EXPECT_GT(c, 0);
}

TEST(EngineStream, AFailedGrowthChangesNothing) {
    Walk walk;
    const Prices p = walk.Bars(3000);
    EngineStream s;
    StreamRun(s, p.high.data(), p.low.data(), p.close.data(), 100);
    // Kept to show that a failed append leaves the very same store object in place, not just equal
    // contents.
    const SeriesStore* before = s.store.get();
    // Fails the growth at each stage in turn. Both rounds start from the same 100 bars, because
    // the first must have left the stream unchanged.
    for (StreamFailure stage : {StreamFailure::Bars, StreamFailure::Store}) {
        InjectStreamFailure(stage);
        EXPECT_THROW(StreamAppend(s, p.high.data() + 100, p.low.data() + 100, p.close.data() + 100, 2900),
                     std::bad_alloc);
        EXPECT_EQ(s.store.get(), before);
        Prices first{{p.high.begin(), p.high.begin() + 100},
                     {p.low.begin(), p.low.begin() + 100},
                     {p.close.begin(), p.close.begin() + 100}};
        ExpectWholePass(s, first, "after the failure");
    }
    // With the injection cleared, the same append has to succeed on the stream that went through
    // both failures.
    InjectStreamFailure(StreamFailure::None);
    StreamAppend(s, p.high.data() + 100, p.low.data() + 100, p.close.data() + 100, 2900);
    ExpectWholePass(s, p, "after the growth");
}

TEST(EngineStream, CopiesAndImagesGoOnAsTheOriginal) {
    Walk walk;
    Prices p = walk.Bars(2500);
    EngineStream s;
    StreamRun(s, p.high.data(), p.low.data(), p.close.data(), p.Count());
    EngineStream copy = StreamCopy(s);
    const std::vector<unsigned char> image = StreamImage(s);
    EngineStream restored;
    ASSERT_TRUE(StreamFromImage(restored, p.high.data(), p.low.data(), p.close.data(), p.Count(),
                                image.data(), image.size()));
    // Another build's image (the layout), a damaged one (one bit anywhere), other bars: not taken.
    for (std::size_t at : {std::size_t{0}, image.size() / 2, image.size() - 1}) {
        std::vector<unsigned char> damaged = image;
        damaged[at] ^= 1;
        EngineStream refused;
        EXPECT_FALSE(StreamFromImage(refused, p.high.data(), p.low.data(), p.close.data(), p.Count(),
                                     damaged.data(), damaged.size()))
            << "byte " << at;
    }
    std::vector<float> otherClose = p.close;
    // The image is intact here, but one close of the 2500 differs by a single float step, and that
    // must be enough for a refusal.
    otherClose[100] = std::nextafter(otherClose[100], 0.0f);
    EngineStream other;
    EXPECT_FALSE(StreamFromImage(other, p.high.data(), p.low.data(), otherClose.data(), p.Count(),
                                 image.data(), image.size()));
    for (EngineStream* t : {&s, &copy, &restored}) {
        StreamUpdate(*t, 101.0f, 99.0f, 100.0f);
        // The last of 2500 bars has index 2499, so each stream, copied and restored ones included,
        // must resume at the replaced bar and not from the start.
        EXPECT_EQ(t->resumedFrom, 2499);
        StreamRemove(*t, 3);
    }
    // Removing 3 of 2500 bars leaves 2497 and takes the updated bar with them, so the original
    // prices, cut short, are the right model. The check waits until all three streams have
    // changed, so that one disturbing another's data can show.
    p.high.resize(2497), p.low.resize(2497), p.close.resize(2497);
    for (EngineStream* t : {&s, &copy, &restored}) ExpectWholePass(*t, p, "a copy");
}

}  // namespace
}  // namespace rarere::python

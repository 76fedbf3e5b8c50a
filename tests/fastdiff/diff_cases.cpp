#include "diff_cases.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "averages/close_average_literal.h"
#include "averages/close_averages.h"
#include "eight_lanes.h"
#include "engine/bar_steps.h"
#include "engine/carry.h"
#include "engine/engine_pass.h"
#include "engine/many_securities.h"
#include "engine/saved_carries.h"
#include "forecast/forecast_literal.h"
#include "math/window_fit.h"
#include "host/exports.h"
#include "engine/store.h"
#include "host_bar.h"
#include "price_paths.h"
#include "simd/cpu_level.h"

namespace rarere::fastdiff {
namespace {

constexpr std::size_t kMaxReported = 40;
constexpr float kInf = std::numeric_limits<float>::infinity();

std::uint32_t Bits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float FromBits(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A NaN no code path computes: marks elements that must stay untouched.
const float kUntouched = FromBits(0x7fa5a5a5u);

void Report(Failures& failures, std::string line) {
    if (failures.size() < kMaxReported)
        failures.push_back(std::string(KernelLevelName(ActiveKernelLevel())) + ": " + line);
}

bool IsNaN(float value) { return value != value; }

// Every number must keep its bits. A NaN must stay a NaN, but its payload
// may differ: when both operands of an addition or multiplication are NaN,
// the processor passes on the first one's, and the compiler may swap the
// operands of these commutative operations as register allocation suits it.
// The literal code's own NaN payloads differ between the native and the
// 32-bit build of the same source for that reason.
bool SameResult(float expected, float actual) {
    return Bits(expected) == Bits(actual) ||
           (IsNaN(expected) && IsNaN(actual) && Bits(expected) != Bits(kUntouched) &&
            Bits(actual) != Bits(kUntouched));
}

void CompareBits(Failures& failures, const std::string& what, const float* expected, const float* actual,
                 std::size_t count) {
    std::size_t mismatches = 0, firstIndex = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (SameResult(expected[i], actual[i])) continue;
        if (mismatches++ == 0) firstIndex = i;
    }
    if (mismatches == 0) return;
    char line[160];
    std::snprintf(line, sizeof line, " differs at %zu of %zu elements, first [%zu]: %08x literal, %08x fast",
                  mismatches, count, firstIndex, static_cast<unsigned>(Bits(expected[firstIndex])),
                  static_cast<unsigned>(Bits(actual[firstIndex])));
    Report(failures, what + line);
}

std::string Describe(const std::string& set, const char* name, long long value) {
    return set + " " + name + "=" + std::to_string(value);
}

std::vector<BarRecord> AsBars(const std::vector<paths::PricePoint>& path) {
    std::vector<BarRecord> bars;
    for (const paths::PricePoint& p : path) bars.push_back(MakeBar(p.high, p.low, p.close));
    return bars;
}

struct NamedBars {
    std::string name;
    std::vector<BarRecord> bars;
};

std::vector<BarRecord> ConstantBars(int count, float high, float low, float close) {
    return std::vector<BarRecord>(static_cast<std::size_t>(count), MakeBar(high, low, close));
}

// A walk with NaNs, infinities and signed zeros sprinkled into every field.
std::vector<BarRecord> SpecialValueBars(int count) {
    std::vector<BarRecord> bars = RandomWalkBars(77, count, 100.0);
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              -std::numeric_limits<float>::quiet_NaN(),
                              kInf,
                              -kInf,
                              0.0f,
                              -0.0f,
                              FromBits(0x7fc12345u)};
    for (int i = 5; i < count; i += 13) {
        const float special = specials[(i / 13) % 7];
        if (i % 3 == 0) bars[i].close = special;
        if (i % 3 == 1) bars[i].high = special;
        if (i % 3 == 2) bars[i].low = special;
    }
    return bars;
}

// Prices that cross zero: the walk shifted down by its starting level.
std::vector<BarRecord> ZeroCrossingBars(int count) {
    std::vector<BarRecord> bars = RandomWalkBars(91, count, 10.0);
    for (BarRecord& bar : bars) {
        bar.high -= 10.0f;
        bar.low -= 10.0f;
        bar.close -= 10.0f;
    }
    return bars;
}

// Prices near 1000 with, from bar `from` on, every 17th bar a millionth of a
// millionth of that and every 41st a million times it: window sums over such
// bars round, and a sum slid past a spike keeps the spike's rounding, so they
// must be summed afresh.
std::vector<BarRecord> MixedMagnitudeBars(int count, int from = 0) {
    std::vector<BarRecord> bars = RandomWalkBars(12, count, 1000.0);
    const auto scale = [&bars](int i, float factor) {
        bars[i].high *= factor;
        bars[i].low *= factor;
        bars[i].close *= factor;
    };
    for (int i = from + 3; i < count; i += 17) scale(i, 1e-12f);
    for (int i = from + 5; i < count; i += 41) scale(i, 1e6f);
    return bars;
}

std::vector<NamedBars> BarSets(const char* csvPath) {
    std::vector<NamedBars> sets;
    const int lengths[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,  11, 12,
                           13, 15, 16, 17, 29, 30, 31, 32, 33, 64, 100, 257};
    for (std::uint64_t seed = 1; seed <= 3; ++seed)
        for (int length : lengths)
            sets.push_back({"walk seed " + std::to_string(seed) + " bars " + std::to_string(length),
                            RandomWalkBars(seed, length, 100.0)});
    sets.push_back({"walk bars 1000 scale 1", RandomWalkBars(4, 1000, 1.0)});
    sets.push_back({"walk bars 3000 scale 1e4", RandomWalkBars(5, 3000, 1e4)});
    sets.push_back({"walk bars 4100 scale 37", RandomWalkBars(6, 4100, 37.0)});
    sets.push_back({"sample bars", SampleBars(csvPath)});
    sets.push_back({"constant bars", ConstantBars(200, 10.0f, 10.0f, 10.0f)});
    sets.push_back({"flat bars", ConstantBars(200, 10.5f, 9.5f, 10.0f)});
    sets.push_back({"long S1 run", LongRunBars(1500)});
    sets.push_back({"special values", SpecialValueBars(400)});
    sets.push_back({"zero crossing", ZeroCrossingBars(500)});
    sets.push_back({"mixed magnitudes", MixedMagnitudeBars(700)});
    sets.push_back({"huge prices", RandomWalkBars(8, 400, 1e30)});
    sets.push_back({"near float max", RandomWalkBars(9, 200, 1e38)});
    sets.push_back({"tiny prices", RandomWalkBars(10, 400, 1e-30)});
    sets.push_back({"denormal prices", RandomWalkBars(11, 400, 1e-40)});
    return sets;
}

std::vector<float> Closes(const std::vector<BarRecord>& bars) {
    std::vector<float> closes;
    for (const BarRecord& bar : bars) closes.push_back(bar.close);
    return closes;
}

std::vector<float> Highs(const std::vector<BarRecord>& bars) {
    std::vector<float> highs;
    for (const BarRecord& bar : bars) highs.push_back(bar.high);
    return highs;
}

void CompareForecast(Failures& failures, const WindowKernels& kernels, const std::string& what,
                     const std::vector<float>& series, std::int32_t first, std::int32_t n) {
    const auto count = static_cast<std::int32_t>(series.size());
    std::vector<float> expected(series.size(), kUntouched), actual(series.size(), kUntouched);
    ForecastLiteral(series.data(), count, first, n, expected.data());
    kernels.windowEndValues(series.data(), first, count, n, actual.data());
    CompareBits(failures, kernels.name + what, expected.data(), actual.data(), series.size());
}

}  // namespace

const WindowKernels kDispatchedKernels{"", CloseAverages, WindowEndValues, WindowEndValuesConstant};
const WindowKernels kEightLaneKernels{"eight lanes: ", CloseAveragesEightLanes, WindowEndValuesEightLanes,
                                      WindowEndValuesConstantEightLanes};

std::vector<BarRecord> RandomWalkBars(std::uint64_t seed, int count, double scale) {
    return AsBars(paths::RandomWalk(seed, count, scale));
}

std::vector<BarRecord> LongRunBars(int count) { return AsBars(paths::LongS1Run(count)); }

std::vector<BarRecord> SampleBars(const char* csvPath) {
    std::vector<BarRecord> bars;
    std::FILE* file = std::fopen(csvPath, "r");
    if (file == nullptr) return bars;
    char line[256];
    if (std::fgets(line, sizeof line, file) == nullptr) {  // header: date,open,high,low,close,volume
        std::fclose(file);
        return bars;
    }
    while (std::fgets(line, sizeof line, file) != nullptr) {
        char date[32];
        double open = 0, high = 0, low = 0, close = 0;
        if (std::sscanf(line, "%31[^,],%lf,%lf,%lf,%lf", date, &open, &high, &low, &close) == 5)
            bars.push_back(
                MakeBar(static_cast<float>(high), static_cast<float>(low), static_cast<float>(close)));
    }
    std::fclose(file);
    return bars;
}

void ForecastCases(Failures& failures, const char* csvPath, const WindowKernels& kernels) {
    const std::int32_t windows[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 14, 30, 31, 32, 33, 100, 600};
    const std::int32_t offsets[] = {0, 1, 3, 17};
    for (const NamedBars& set : BarSets(csvPath)) {
        const std::vector<float> series[] = {Closes(set.bars), Highs(set.bars)};
        for (const std::vector<float>& values : series)
            for (std::int32_t n : windows)
                for (std::int32_t offset : offsets)
                    CompareForecast(failures, kernels,
                                    Describe(set.name, "n", n) + " first+" + std::to_string(offset), values,
                                    n - 1 + offset, n);
    }
    // Windows longer than the series write nothing.
    const std::vector<float> shortSeries = Closes(RandomWalkBars(12, 9, 100.0));
    for (std::int32_t n : {10, 11, 50})
        CompareForecast(failures, kernels, Describe("9 bars", "n", n), shortSeries, n - 1, n);

    const float samples[] = {0.0f,  -0.0f,  1.5f, -3.25f,
                             1e30f, 1e-40f, kInf, std::numeric_limits<float>::quiet_NaN()};
    for (float sample : samples) {
        for (std::int32_t count : {0, 1, 2, 3, 5, 8, 9, 33, 300}) {
            for (std::int32_t n : {1, 2, 3, 5, 14, 30}) {
                std::vector<float> expected(static_cast<std::size_t>(count), kUntouched);
                std::vector<float> actual = expected;
                ForecastConstantLiteral(sample, count, n - 1, n, expected.data());
                kernels.windowEndValuesConstant(sample, n - 1, count, n, actual.data());
                char what[96];
                std::snprintf(what, sizeof what, "constant %08x bars %d n %d",
                              static_cast<unsigned>(Bits(sample)), count, n);
                CompareBits(failures, kernels.name + std::string(what), expected.data(), actual.data(),
                            expected.size());
            }
        }
    }
}

// Far from index 0 the abscissa sums outgrow 2^52 and the kernels keep the
// loop instead of the closed forms; just below, the closed forms hold. Only
// the last few bars are written, so the literal stays quick.
void ForecastLargeIndexCases(Failures& failures, const WindowKernels& kernels) {
    struct Case {
        std::int32_t bars, n, written;
    };
    const Case cases[] = {{250000, 100000, 9}, {400000, 200000, 9}, {400000, 199990, 21}};
    for (const Case& c : cases) {
        const std::vector<float> series = Highs(RandomWalkBars(13, c.bars, 50.0));
        CompareForecast(failures, kernels, Describe("large index bars " + std::to_string(c.bars), "n", c.n),
                        series, c.bars - c.written, c.n);
    }
}

void CloseAverageCases(Failures& failures, const char* csvPath, const WindowKernels& kernels) {
    const std::int32_t periods[] = {1, 2, 3, 4, 5, 7, 8, 9, 20, 31, 32, 33, 255, 256, 257, 511, 513};
    const std::int32_t offsets[] = {0, 1, 5, 300};
    std::vector<NamedBars> sets = BarSets(csvPath);
    // Long enough for the averages to run in four parts of several tiles
    // side by side, with a tile here and there that must be summed afresh
    // (a spike, a NaN, an infinity) among tiles that slide.
    std::vector<BarRecord> spiked = RandomWalkBars(31, 9000, 100.0);
    spiked[1500].close = 1e30f;
    spiked[6000].close = std::numeric_limits<float>::quiet_NaN();
    spiked[8100].close = -kInf;
    sets.push_back({"spiked walk 9000", std::move(spiked)});
    sets.push_back({"mixed magnitudes 9000", MixedMagnitudeBars(9000)});
    const auto compare = [&](const NamedBars& set, std::int32_t period, std::int32_t offset) {
        const auto count = static_cast<std::int32_t>(set.bars.size());
        std::vector<float> expected(set.bars.size(), kUntouched), actual = expected;
        const std::int32_t first = period - 1 + offset;
        CloseAverageLiteral(set.bars.data(), count, first, period, expected.data());
        kernels.closeAverages(set.bars.data(), first, count, period, actual.data());
        CompareBits(failures,
                    kernels.name + Describe(set.name, "period", period) + " first+" + std::to_string(offset),
                    expected.data(), actual.data(), expected.size());
    };
    for (const NamedBars& set : sets)
        for (std::int32_t period : periods)
            for (std::int32_t offset : offsets) compare(set, period, offset);
    // Long enough to run in four parts of whole tiles side by side (from
    // 65,536 bars), with tiles that must be summed afresh in some parts.
    std::vector<BarRecord> longSpiked = RandomWalkBars(32, 70001, 100.0);
    longSpiked[3000].close = 1e30f;
    longSpiked[40000].close = std::numeric_limits<float>::quiet_NaN();
    longSpiked[69990].close = kInf;
    for (const NamedBars& set :
         {NamedBars{"spiked walk 70001", std::move(longSpiked)},
          NamedBars{"mixed magnitudes from bar 30000 of 66000", MixedMagnitudeBars(66000, 30000)}})
        for (std::int32_t period : {1, 3, 20, 257})
            for (std::int32_t offset : {0, 5}) compare(set, period, offset);
}

// Through the exports, with argument 1 a number or a series starting late:
// the export's result against the literal loop at the export's first bar.
void ExportCases(Failures& failures, const char* csvPath) {
    const std::vector<BarRecord> sets[] = {RandomWalkBars(14, 700, 100.0), SampleBars(csvPath),
                                           SpecialValueBars(300)};
    for (const std::vector<BarRecord>& bars : sets) {
        const auto count = static_cast<std::int32_t>(bars.size());
        std::vector<float> closes = Closes(bars);
        for (std::int32_t arg1Start : {-1, 0, 3, 40}) {
            for (std::int32_t n : {2, 5, 14, 20, 64}) {
                const float length = static_cast<float>(n);
                CallRecord record;
                std::memset(&record, 0xab, sizeof record);
                record.barCount = count;
                record.bars = bars.data();
                record.arg1Start = arg1Start;
                record.arg1 = closes.data();
                record.arg2 = &length;
                record.arg3 = nullptr;
                std::vector<float> expected(bars.size(), kUntouched), actual = expected;
                record.result = actual.data();
                const std::string what = "export bars " + std::to_string(count) + " arg1Start " +
                                         std::to_string(arg1Start) + " n " + std::to_string(n);

                // FORCAST: argument 1 the closes, argument 2 the window.
                const std::int32_t first = (arg1Start < 0 ? 0 : arg1Start) + n - 1;
                if (arg1Start < 0)
                    ForecastConstantLiteral(closes[0], count, first, n, expected.data());
                else
                    ForecastLiteral(closes.data(), count, first, n, expected.data());
                if (FORCAST(&record) != first)
                    Report(failures, "FORCAST " + what + " returned another index");
                CompareBits(failures, "FORCAST " + what, expected.data(), actual.data(), expected.size());

                // MYMAVAR: argument 1 marks the start, argument 2 the period.
                if (arg1Start >= 0) {
                    expected.assign(bars.size(), kUntouched);
                    actual.assign(bars.size(), kUntouched);
                    CloseAverageLiteral(bars.data(), count, arg1Start + n - 1, n, expected.data());
                    MYMAVAR(&record);
                    CompareBits(failures, "MYMAVAR " + what, expected.data(), actual.data(), expected.size());
                } else {
                    // MYMACLOSE: argument 1 the period, no argument 2.
                    expected.assign(bars.size(), kUntouched);
                    actual.assign(bars.size(), kUntouched);
                    record.arg1 = &length;
                    record.arg2 = nullptr;
                    CloseAverageLiteral(bars.data(), count, n - 1, n, expected.data());
                    MYMACLOSE(&record);
                    CompareBits(failures, "MYMACLOSE " + what, expected.data(), actual.data(),
                                expected.size());
                }
            }
        }
    }
}

void EnginePassCases(Failures& failures, const char* csvPath) {
    std::vector<NamedBars> sets = BarSets(csvPath);
    sets.push_back({"long S1 run 3000", LongRunBars(3000)});
    sets.push_back({"walk bars 2047", RandomWalkBars(15, 2047, 100.0)});
    sets.push_back({"walk bars 2048", RandomWalkBars(16, 2048, 100.0)});
    sets.push_back({"walk bars 2049", RandomWalkBars(17, 2049, 100.0)});
    sets.push_back({"walk bars 20000", RandomWalkBars(18, 20000, 100.0)});
    // Eight stretches from 2,368 bars on, where each lane runs 512 bars.
    sets.push_back({"walk bars 2367", RandomWalkBars(25, 2367, 100.0)});
    sets.push_back({"walk bars 2368", RandomWalkBars(26, 2368, 100.0)});
    // From 2,048 bars on the pass runs four stretches side by side (the walks
    // of 2,047 to 2,049 bars lie on either side): long sets, some where a
    // stretch's warm-up cannot find the true state (the S1 run from bar 2,
    // constant prices) or where the window sums cannot slide (prices near
    // zero, mixed magnitudes).
    // The regime turns at bar 63, the last bar before the first stretch, and
    // the channel window of bar 64 is short: its first bar depends on the
    // regime bar 63 began with, not the one it ended with.
    sets.push_back({"walk bars 3000, the regime turns at bar 63", RandomWalkBars(88, 3000, 100.0)});
    sets.push_back({"walk bars 6143", RandomWalkBars(22, 6143, 100.0)});
    sets.push_back({"walk bars 6144", RandomWalkBars(23, 6144, 100.0)});
    sets.push_back({"walk bars 40000 scale 1", RandomWalkBars(19, 40000, 1.0)});
    sets.push_back({"walk bars 70001 scale 1e4", RandomWalkBars(20, 70001, 1e4)});
    sets.push_back({"long S1 run 17000", LongRunBars(17000)});
    // Eight stretches of 530 tiles each would start a multiple of 4 KiB
    // apart: each gives up a tile, which runs one bar at a time.
    sets.push_back({"walk bars 270000", RandomWalkBars(27, 270000, 100.0)});
    // From 3,163,558 bars on the doubles of the last band windows no longer
    // give their spread n * Sxx - Sx * Sx as the constant it is (PlanAbscissaSums):
    // the band fits compute it for every window. So far past the last-level
    // cache the stretches also ask for the next tile's columns spread over the
    // tile and save their carries most sparsely.
    sets.push_back({"walk bars 3170000", RandomWalkBars(28, 3170000, 100.0)});
    sets.push_back({"constant bars 20000", ConstantBars(20000, 10.0f, 10.0f, 10.0f)});
    sets.push_back({"flat bars 20000", ConstantBars(20000, 10.5f, 9.5f, 10.0f)});
    sets.push_back({"zero crossing 30000", ZeroCrossingBars(30000)});
    sets.push_back({"mixed magnitudes 20000", MixedMagnitudeBars(20000)});
    // Only the later stretches: each lane's sums slide by its own prices.
    sets.push_back({"mixed magnitudes from bar 9000 of 20000", MixedMagnitudeBars(20000, 9000)});
    sets.push_back({"huge prices 20000", RandomWalkBars(21, 20000, 1e30)});
    // One price that is not finite in a long pass: in the first bars, which
    // reach the stretches only through their carry; in the bars a stretch
    // reads before its first; within a stretch; in the last bars.
    struct Spike {
        std::int32_t bar;
        float BarRecord::*field;
        float value;
        const char* name;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Spike& spike :
         {Spike{20, &BarRecord::high, kInf, "+inf high at bar 20"},
          Spike{40, &BarRecord::low, -kInf, "-inf low at bar 40"},
          Spike{15000, &BarRecord::close, FromBits(0x7fc12345u), "NaN close with a payload at bar 15000"},
          Spike{19999, &BarRecord::high, nan, "NaN high at bar 19999"}}) {
        std::vector<BarRecord> bars = RandomWalkBars(24, 20000, 100.0);
        bars[static_cast<std::size_t>(spike.bar)].*spike.field = spike.value;
        sets.push_back({std::string("walk bars 20000, ") + spike.name, std::move(bars)});
    }
    const std::vector<BarRecord> once = SampleBars(csvPath);
    std::vector<BarRecord> samples;
    for (int copy = 0; copy < 20; ++copy) samples.insert(samples.end(), once.begin(), once.end());
    sets.push_back({"sample bars 20 times over", samples});
    // The stores live across the sets, so later passes also run on grown,
    // already written arrays, the way the module store does. Four and eight
    // stretches each run every set, whatever the pass would choose here.
    SeriesStore literal{}, fast[2]{};
    const EngineStretches stretches[2] = {EngineStretches::Four, EngineStretches::Eight};
    for (const NamedBars& set : sets) {
        const auto count = static_cast<std::int32_t>(set.bars.size());
        const bool literalOk = EnginePassLiteral(literal, set.bars.data(), count);
        for (int k = 0; k < 2; ++k) {
            const std::string name = "engine " + set.name + (k == 0 ? " (4 stretches)" : " (8 stretches)");
            EnginePassCounts counts;
            const bool fastOk = EnginePassWith(fast[k], set.bars.data(), count, stretches[k], counts);
            if (literalOk != fastOk || literal.computedCount != fast[k].computedCount ||
                literal.capacity != fast[k].capacity) {
                Report(failures, name + ": store state differs");
                continue;
            }
            for (int id = 0; id < kSeriesCount; ++id)
                CompareBits(failures, name + " series " + std::to_string(id), literal.series[id],
                            fast[k].series[id], static_cast<std::size_t>(literal.capacity));
        }
    }
    ResetStore(literal);
    ResetStore(fast[0]);
    ResetStore(fast[1]);
}

// Several securities side by side: each store against EnginePass on its
// own, bit for bit with NaN payloads, since a security that meets a price
// that is not finite runs that very pass; the saved carries against the
// true carries of their bars. Lengths around the lanes' first bar, which
// moves with the length (95 and 96 bars enter the lanes at bar 32, 111 and
// 303 at 47, 112 at 48, 159 at 95), their tiles and the longer passes'
// stretches, so that lanes end within and at the end of tiles, save
// carries within them and take the next security at different times.
void EngineManyCases(Failures& failures, const char* csvPath) {
    std::vector<NamedBars> sets;
    for (int length : {0,   1,   2,   65,  66,  67,  95,  96,  100, 111, 112,  127,  128,  129,  159, 191,
                       192, 193, 255, 256, 257, 300, 303, 319, 320, 321, 1000, 2047, 2048, 2049, 5000})
        sets.push_back({"walk bars " + std::to_string(length),
                        RandomWalkBars(static_cast<std::uint64_t>(100 + length), length, 100.0)});
    sets.push_back({"walk bars 3000 scale 1e4", RandomWalkBars(5, 3000, 1e4)});
    sets.push_back({"huge prices 700", RandomWalkBars(21, 700, 1e30)});
    sets.push_back({"mixed magnitudes 900", MixedMagnitudeBars(900)});
    sets.push_back({"mixed magnitudes from bar 400 of 1300", MixedMagnitudeBars(1300, 400)});
    sets.push_back({"constant bars 500", ConstantBars(500, 10.0f, 10.0f, 10.0f)});
    sets.push_back({"flat bars 450", ConstantBars(450, 10.5f, 9.5f, 10.0f)});
    sets.push_back({"zero crossing 800", ZeroCrossingBars(800)});
    sets.push_back({"long S1 run 1500", LongRunBars(1500)});
    sets.push_back({"special values 400", SpecialValueBars(400)});
    sets.push_back({"sample bars", SampleBars(csvPath)});
    struct Spike {
        std::int32_t count, bar;
        float BarRecord::*field;
        float value;
        const char* name;
    };
    for (const Spike& spike :
         {Spike{300, 10, &BarRecord::close, FromBits(0x7fc12345u), "NaN close with a payload at bar 10"},
          Spike{300, 64, &BarRecord::high, kInf, "+inf high at bar 64"},
          Spike{700, 200, &BarRecord::close, FromBits(0xffc54321u), "NaN close with a payload at bar 200"},
          Spike{700, 699, &BarRecord::low, -kInf, "-inf low at the last bar"},
          Spike{4000, 3100, &BarRecord::high, FromBits(0x7fc00abcu),
                "NaN high with a payload at bar 3100"}}) {
        std::vector<BarRecord> bars =
            RandomWalkBars(static_cast<std::uint64_t>(spike.bar), spike.count, 100.0);
        bars[static_cast<std::size_t>(spike.bar)].*spike.field = spike.value;
        sets.push_back({"walk bars " + std::to_string(spike.count) + ", " + spike.name, std::move(bars)});
    }
    // Batches whose last lanes run on alone: a long security with most of
    // its bars left (it runs its own pass), and one with a few bars left.
    const std::size_t firstShort = sets.size();
    for (std::uint64_t seed = 0; seed < 7; ++seed)
        sets.push_back({"walk bars 300 #" + std::to_string(seed), RandomWalkBars(200 + seed, 300, 100.0)});
    const std::size_t firstClose = sets.size();
    sets.push_back({"walk bars 2100", RandomWalkBars(300, 2100, 100.0)});
    for (std::uint64_t seed = 0; seed < 7; ++seed)
        sets.push_back({"walk bars 1900 #" + std::to_string(seed), RandomWalkBars(301 + seed, 1900, 100.0)});
    const std::size_t count = sets.size();
    std::size_t longest = 0;
    for (std::size_t k = 0; k < firstShort; ++k)
        if (sets[k].bars.size() > sets[longest].bars.size()) longest = k;

    // A carry saved at every multiple of the stride before the last bar, at
    // the last bar and at the end, each one that the bars from there on,
    // run one at a time from it, give the series of the pass alone.
    const auto checkSavedCarries = [&](const std::string& name, const SeriesStore& store,
                                       const SeriesStore& expected, const std::vector<BarRecord>& bars) {
        const auto n = static_cast<std::int32_t>(bars.size());
        if (n < 2) return;
        std::vector<std::int32_t> points;
        for (std::int32_t bar = kSavedCarryStride; bar < n - 1; bar += kSavedCarryStride)
            points.push_back(bar);
        points.push_back(n - 1);
        points.push_back(n);
        SeriesStore scratch{};
        if (!EnsureCapacity(scratch, n)) return;
        for (std::size_t p = 0; p < points.size(); ++p) {
            const std::int32_t from = points[p];
            EngineCarry carry;
            if (LatestSavedCarry(store, from, carry) != from) {
                Report(failures, name + ": no carry saved at bar " + std::to_string(from));
                continue;
            }
            if (p != 0 && p + 3 < points.size()) continue;  // the first ones and the last ones go on
            for (int id = 0; id < kSeriesCount; ++id)
                std::memcpy(scratch.series[id], store.series[id],
                            sizeof(float) * static_cast<std::size_t>(n));
            RunEngineBars(scratch.series, bars.data(), carry, from, n);
            for (int id = 0; id < kSeriesCount; ++id)
                if (std::memcmp(scratch.series[id] + from, expected.series[id] + from,
                                sizeof(float) * static_cast<std::size_t>(n - from)) != 0) {
                    Report(failures, name + ": bars from the carry saved at bar " + std::to_string(from) +
                                         " differ in series " + std::to_string(id));
                    break;
                }
        }
        ResetStore(scratch);
    };

    // Stores that live across the rounds, as the callers' do; each round
    // hands the sets to other stores, in another order and lane count.
    std::vector<SeriesStore> reference(count), many(count);
    struct Round {
        EngineStretches lanes;
        std::vector<std::size_t> order;  // of the sets
        std::size_t shift;
    };
    std::vector<std::size_t> forward, backward, longThenShort{longest}, closeEnds;
    for (std::size_t k = 0; k < count; ++k) forward.push_back(k);
    backward.assign(forward.rbegin(), forward.rend());
    for (std::size_t k = firstShort; k < firstClose; ++k) longThenShort.push_back(k);
    for (std::size_t k = firstClose; k < count; ++k) closeEnds.push_back(k);
    const Round rounds[] = {
        {EngineStretches::Four, forward, 0},        {EngineStretches::Eight, backward, 7},
        {EngineStretches::Chosen, forward, 3},      {EngineStretches::Four, longThenShort, 1},
        {EngineStretches::Eight, longThenShort, 2}, {EngineStretches::Four, closeEnds, 5},
        {EngineStretches::Eight, closeEnds, 6}};
    for (const Round& round : rounds) {
        std::vector<SecurityPass> passes;
        std::vector<std::size_t> setOf;
        for (const std::size_t k : round.order) {
            const std::size_t store = (k + round.shift) % count;
            const std::vector<BarRecord>& bars = sets[k].bars;
            const auto n = static_cast<std::int32_t>(bars.size());
            if (!EnginePass(reference[store], bars.data(), n))
                Report(failures, "engine many: " + sets[k].name + ": the reference store could not grow");
            passes.push_back(SecurityPass{&many[store], bars.data(), n, false});
            setOf.push_back(k);
        }
        EngineManyCounts counts;
        EnginePassManyWith(passes.data(), static_cast<std::int32_t>(passes.size()), round.lanes, counts);
        const int lanes = !KernelLevelAtLeast(KernelLevel::Avx2)       ? 0
                          : round.lanes == EngineStretches::Four       ? 4
                          : round.lanes == EngineStretches::Eight      ? 8
                          : ActiveKernelLevel() == KernelLevel::Avx512 ? 8
                                                                       : 4;
        const std::string label = " (" + std::to_string(lanes) + " lanes)";
        if (counts.lanes != lanes ||
            (lanes > 0 && counts.inLanes < static_cast<std::int32_t>(round.order.size()) / 2))
            Report(failures, "engine many" + label + ": " + std::to_string(counts.inLanes) +
                                 " securities in the lanes, " + std::to_string(counts.lanes) + " lanes");
        for (std::size_t p = 0; p < passes.size(); ++p) {
            const SeriesStore& expected = reference[(setOf[p] + round.shift) % count];
            const SeriesStore& actual = *passes[p].store;
            const std::string name = "engine many " + sets[setOf[p]].name + label;
            if (!passes[p].ran || expected.computedCount != actual.computedCount ||
                expected.capacity != actual.capacity) {
                Report(failures, name + ": store state differs");
                continue;
            }
            for (int id = 0; id < kSeriesCount; ++id)
                for (std::int32_t i = 0; i < expected.capacity; ++i)
                    if (Bits(expected.series[id][i]) != Bits(actual.series[id][i])) {
                        char line[96];
                        std::snprintf(line, sizeof line,
                                      ": series %d differs at [%d]: %08x alone, %08x side by side", id, i,
                                      static_cast<unsigned>(Bits(expected.series[id][i])),
                                      static_cast<unsigned>(Bits(actual.series[id][i])));
                        Report(failures, name + line);
                        break;
                    }
            checkSavedCarries(name, actual, expected, sets[setOf[p]].bars);
        }
    }
    for (SeriesStore& store : reference) ResetStore(store);
    for (SeriesStore& store : many) ResetStore(store);
}

}  // namespace rarere::fastdiff

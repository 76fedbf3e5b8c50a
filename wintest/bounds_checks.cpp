// Every export on hostile calls, with each host buffer against a no-access
// page: bars, arguments and the record read-only and ending (or starting)
// exactly at a guard page, the result buffer filled with a sentinel. A read
// or write outside the buffers faults; a write to a result element the
// export may not write shows in the sentinel.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "check.h"
#include "fault_trap.h"
#include "groups.h"
#include "guarded_memory.h"
#include "host_data.h"
#include "module.h"
#include "return_values.h"

namespace wintest {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// What an argument pointer leads to: nothing (null), one float, one float per bar, or an address
// that faults as soon as it is read.
enum class ArgKind { Absent, Number, Series, NoAccess };

struct Arg {
    ArgKind kind = ArgKind::Absent;
    float number = 0.0f;
};

Arg Number(float value) { return {ArgKind::Number, value}; }
constexpr Arg kAbsent{ArgKind::Absent, 0.0f};
constexpr Arg kSeries{ArgKind::Series, 0.0f};      // barCount elements of the case's series
constexpr Arg kNoAccess{ArgKind::NoAccess, 0.0f};  // must never be read

// One call to one export, made once per guard side. The bars and series are borrowed, so their
// vectors must outlive the Run call, and they need at least barCount elements wherever the case
// uses them.
struct BoundsCase {
    std::string name;
    int which;
    std::int32_t barCount;
    const std::vector<BarValues>* bars;  // null: the export reads no bar
    std::int32_t arg1Start;
    Arg arg1, arg2, arg3;
    const std::vector<float>* series;  // data of a series argument
};

using rarere::oracle::Expected;

// The oracle reads element 0 of a number argument where the export does; a
// series or a no-access argument it only sees as present.
Expected Expect(const BoundsCase& c, std::int32_t computedCount) {
    // Static because the lambda hands out its address; only its being non-null matters for series
    // and no-access arguments.
    static const float kPresent = 0.0f;
    const auto pointer = [](const Arg& arg) -> const float* {
        switch (arg.kind) {
        case ArgKind::Absent:
            return nullptr;
        case ArgKind::Number:
            // This points into the caller's case, which lives until the oracle has returned.
            return &arg.number;
        default:
            return &kPresent;
        }
    };
    return rarere::oracle::Expect(
        c.which, {c.barCount, c.arg1Start, pointer(c.arg1), pointer(c.arg2), pointer(c.arg3)}, computedCount);
}

// Without the test for positive counts, a barCount of -1 or kMin would turn into an enormous size
// when cast to an unsigned type.
std::size_t Elements(std::int32_t barCount) { return barCount > 0 ? static_cast<std::size_t>(barCount) : 0; }

// Makes the calls and remembers the bar count of the last kFORZQ2 pass, because what the accessors
// should return depends on it. The order of Run calls therefore matters: an accessor case is
// judged against the latest pass before it.
class BoundsRun {
public:
    explicit BoundsRun(const LoadedModule& module) : module_(module) {}

    void Run(const BoundsCase& c) {
        // The expectation is worked out once, from the state before the call, and serves both
        // guard sides.
        const Expected expected = Expect(c, computedCount_);
        // A guard after the buffers catches reads past the end, one before them catches reads
        // below the start; neither placement shows both.
        for (GuardSide side : {GuardSide::After, GuardSide::Before}) RunOnce(c, side, expected);
        // A pass on so few bars always gets its store.
        if (c.which == kFORZQ2) computedCount_ = c.barCount;
    }

    int cases() const { return cases_; }

private:
    // Builds the pointer that goes into the record. Numbers and series are copied into a fresh
    // guarded buffer owned by keep, so the pointer is good only as long as keep lives.
    const float* Argument(const BoundsCase& c, const Arg& arg, GuardSide side,
                          std::vector<std::unique_ptr<GuardedBuffer>>& keep) {
        if (arg.kind == ArgKind::Absent) return nullptr;
        if (arg.kind == ArgKind::NoAccess) return NoAccessPage();
        const bool series = arg.kind == ArgKind::Series;
        // A number gets room for one float only, so an export that treats it as a series runs off
        // the buffer. A series with barCount 0 or below gets an empty one.
        const std::size_t count = series ? Elements(c.barCount) : 1;
        keep.push_back(std::make_unique<GuardedBuffer>(count * sizeof(float), side));
        std::memcpy(keep.back()->data(), series ? c.series->data() : &arg.number, count * sizeof(float));
        // The copy must come first, as the buffer cannot be written after this.
        keep.back()->MakeReadOnly();
        return reinterpret_cast<const float*>(keep.back()->data());
    }

    // Lays out every buffer and the record for one guard side, makes the call under the fault
    // trap, then checks the returned value and the result elements that had to stay untouched.
    void RunOnce(const BoundsCase& c, GuardSide side, const Expected& expected) {
        ++cases_;
        const char* where = side == GuardSide::After ? "guard after" : "guard before";
        // Declared ahead of the call so that the bars and arguments stay mapped until the function
        // ends.
        std::vector<std::unique_ptr<GuardedBuffer>> keep;
        // An export that should read no bar gets an address that faults, so a stray read shows up
        // instead of passing unnoticed.
        const void* bars = NoAccessPage();
        if (c.bars != nullptr) {
            const std::size_t count = Elements(c.barCount);
            keep.push_back(std::make_unique<GuardedBuffer>(count * kBarSize, side));
            for (std::size_t i = 0; i < count; ++i) {
                const BarValues& b = (*c.bars)[i];
                LayOutBar(keep.back()->data() + i * kBarSize, b.high, b.low, b.close);
            }
            keep.back()->MakeReadOnly();
            bars = keep.back()->data();
        }
        const float* arg1 = Argument(c, c.arg1, side, keep);
        const float* arg2 = Argument(c, c.arg2, side, keep);
        const float* arg3 = Argument(c, c.arg3, side, keep);
        const std::size_t resultCount = Elements(c.barCount);
        // Of the buffers given to the export, this is the one left writable, since the results go
        // here.
        GuardedBuffer result(resultCount * sizeof(float), side);
        for (std::size_t i = 0; i < resultCount; ++i) std::memcpy(result.data() + 4 * i, &kSentinel, 4);
        GuardedBuffer record(kRecordSize, side);
        LayOutRecord(record.data(), {c.barCount, bars, c.arg1Start, arg1, arg2, arg3,
                                     reinterpret_cast<float*>(result.data())});
        // The record is filled before it is protected; from here on an export that changes its own
        // call record faults.
        record.MakeReadOnly();

        const ExportFunction function = module_.functions[c.which];
        const void* recordAddress = record.data();
        std::int32_t returned = 0;
        Fault fault;
        // After a fault there is no returned value to judge and the results may be half written,
        // so the checks below are skipped.
        if (!Trapped([&] { returned = function(recordAddress); }, fault)) {
            Fail("%s %s [%s]: %s", DecoratedName(c.which), c.name.c_str(), where,
                 DescribeFault(fault).c_str());
            return;
        }
        WT_EXPECT(returned == expected.value, "%s %s [%s]: returned %d, expected %d", DecoratedName(c.which),
                  c.name.c_str(), where, returned, expected.value);
        for (std::size_t i = 0; i < resultCount; ++i) {
            const auto index = static_cast<std::int64_t>(i);
            // The range is half open. With 40 bars, from 2 and to 40, elements 0 and 1 must still
            // hold the sentinel; elements 2 to 39 may hold anything, since their values are not
            // checked here.
            if (index >= expected.from && index < expected.to) continue;
            std::uint32_t bits;
            std::memcpy(&bits, result.data() + 4 * i, 4);
            // Compared as bits, because a float comparison would never find a NaN equal to itself
            // and would take -0 for 0.
            if (bits != kSentinel) {
                Fail("%s %s [%s]: wrote result element %zu (0x%08x), outside %lld..%lld",
                     DecoratedName(c.which), c.name.c_str(), where, i, bits,
                     static_cast<long long>(expected.from), static_cast<long long>(expected.to) - 1);
                // One report per call is enough; a runaway write would otherwise report every
                // element.
                break;
            }
        }
    }

    // Held by reference, so the module must outlive the run.
    const LoadedModule& module_;
    std::int32_t computedCount_ = 0;  // nothing has run in this process yet
    // Counts calls rather than cases: each case adds two, one per guard side.
    int cases_ = 0;
};

std::string Name(const char* label, long long value) {
    return std::string(label) + "=" + std::to_string(value);
}

// Nine significant digits tell any two finite floats apart, and the bits also identify NaNs.
std::string FloatName(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    char text[32];
    std::snprintf(text, sizeof text, "%.9g(0x%08x)", static_cast<double>(value), bits);
    return text;
}

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kDenormal = std::numeric_limits<float>::denorm_min();

// Values that break careless arithmetic: not numbers, infinities,
// denormals, the largest floats, signed zeros.
std::vector<float> HostileValues(int count) {
    static const float kCycle[] = {kNaN,
                                   1.0f,
                                   kInf,
                                   -kInf,
                                   kDenormal,
                                   -kDenormal,
                                   3.4e38f,
                                   -3.4e38f,
                                   0.0f,
                                   -0.0f,
                                   1e-40f,
                                   2.5f,
                                   std::numeric_limits<float>::max(),
                                   -7.0f};
    std::vector<float> values;
    // The 14 is the length of kCycle and must change with it. Over 40 values the cycle starts
    // again at 14 and 28, so element 14 is NaN once more and element 39 is 2.5.
    for (int i = 0; i < count; ++i) values.push_back(kCycle[i % 14]);
    return values;
}

std::vector<BarValues> BarsOf(const std::vector<float>& closes, float spread) {
    std::vector<BarValues> bars;
    // With a spread of 0 the high, low and close are equal. Infinite and NaN closes give infinite
    // and NaN highs and lows whatever finite spread is used.
    for (float c : closes) bars.push_back({c + spread, c - spread, c});
    return bars;
}

struct BarSet {
    const char* name;
    std::vector<BarValues> bars;
};

// Each set holds exactly count bars, so a case may use any barCount up to that.
std::vector<BarSet> BarSets(int count) {
    std::vector<BarSet> sets;
    sets.push_back({"hostile-mix", BarsOf(HostileValues(count), 0.0f)});
    sets.push_back({"nan", BarsOf(std::vector<float>(count, kNaN), 0.0f)});
    sets.push_back({"inf", BarsOf(std::vector<float>(count, kInf), 0.0f)});
    sets.push_back({"-inf", BarsOf(std::vector<float>(count, -kInf), 0.0f)});
    sets.push_back({"denormal", BarsOf(std::vector<float>(count, kDenormal), 0.0f)});
    sets.push_back({"huge", BarsOf(std::vector<float>(count, 3.4e38f), 0.0f)});
    sets.push_back({"zero", BarsOf(std::vector<float>(count, 0.0f), 0.0f)});
    std::vector<BarValues> spikes = RandomWalk(3, count, 50.0);
    // The odd step makes the spikes alternate: bar 7 gets NaN, 18 infinity, 29 NaN. Only the close
    // changes, so it no longer lies between its own high and low.
    for (int i = 7; i < count; i += 11) spikes[static_cast<std::size_t>(i)].close = i % 2 ? kNaN : kInf;
    sets.push_back({"walk-with-spikes", spikes});
    std::vector<BarValues> inverted = RandomWalk(4, count, 50.0);
    // Puts the high below the low, so ranges computed as high minus low come out negative.
    for (BarValues& b : inverted) std::swap(b.high, b.low);
    sets.push_back({"inverted", inverted});
    sets.push_back({"walk", RandomWalk(5, count, 50.0)});
    return sets;
}

// Periods and window lengths around every edge of the conversion and of
// the bar count (40).
const float kPeriods[] = {kNaN,   kInf,          -kInf,         kDenormal,      -kDenormal,     3e38f,
                          -3e38f, 2147483520.0f, 2147483648.0f, -2147483520.0f, -2147483648.0f, 1e9f,
                          0.0f,   -0.0f,         0.999f,        1.0f,           1.999f,         2.0f,
                          3.0f,   39.0f,         40.0f,         41.0f,          60.0f,          61.0f};
// 39, 40 and 41 surround the largest bar count used with them. The values near kMax make a sum of
// start and period, or start and bar count, pass the 32-bit limit: kMax - 40 plus 41 no longer
// fits.
const std::int32_t kStarts[] = {kMin, -2, -1, 0, 1, 39, 40, 41, kMax - 61, kMax - 40, kMax - 1, kMax};

// Argument combinations for every export, at every bar count.
void ArgumentCases(BoundsRun& run) {
    // Forty elements cover the largest barCount below, and the smaller counts use only the first
    // ones.
    const std::vector<BarValues> bars = BarsOf(HostileValues(40), 0.5f);
    const std::vector<float> series = HostileValues(40);
    for (std::int32_t barCount : {40, 1, 2, 0, -1, kMin}) {
        const std::vector<BarValues>* b = &bars;
        const std::string n = Name("barCount", barCount);
        // 2147483520 is the largest float below 2^31 and 2147483648 is 2^31 itself, the first that
        // no longer fits a signed 32-bit integer, while -2147483648 still does.
        for (float p : kPeriods) {
            const std::string np = n + " number=" + FloatName(p);
            // With a negative start arg1 is a single float; the cases with start 0 and 1 further
            // down pass a series in the same place.
            for (std::int32_t start : {-1, kMin})
                run.Run({np + " " + Name("start", start), kMYMACLOSE, barCount, b, start, Number(p), kAbsent,
                         kAbsent, &series});
            // The extra argument may be noticed as present, but reading through it faults.
            run.Run(
                {np + " arg2-present", kMYMACLOSE, barCount, b, -1, Number(p), kNoAccess, kAbsent, &series});
            for (std::int32_t start : {0, 1})
                run.Run({np + " series-arg1 " + Name("start", start), kMYMACLOSE, barCount, b, start, kSeries,
                         kAbsent, kAbsent, &series});
            // The null bars become a no-access address in the record, so this export has to manage
            // without prices.
            for (std::int32_t start : {-1, kMin})
                run.Run({np + " " + Name("start", start), kMYMACLOSE_CALC_PREV, barCount, nullptr, start,
                         Number(p), kAbsent, kAbsent, &series});
            run.Run({np + " series-arg1", kMYMACLOSE_CALC_PREV, barCount, nullptr, 0, kSeries, kAbsent,
                     kAbsent, &series});

            // Here the period comes in arg2, and arg1 must be left unread at every start.
            for (std::int32_t start : kStarts)
                run.Run({np + " " + Name("start", start), kMYMAVAR, barCount, b, start, kNoAccess, Number(p),
                         kAbsent, &series});
            run.Run(
                {np + " arg3-present", kMYMAVAR, barCount, b, 0, kNoAccess, Number(p), kNoAccess, &series});
            run.Run({np, kMYMAVAR_CALC_PREV, barCount, nullptr, 3, kNoAccess, Number(p), kAbsent, &series});

            for (std::int32_t start : kStarts) {
                // A negative start gets a single number, so reading a second element faults. The
                // mask picks a valid index from it: -1 gives 7, -2 gives 6 and kMin gives 0, that
                // is -3.4e38, 3.4e38 and NaN.
                const Arg arg1 = start >= 0 ? kSeries : Number(series[static_cast<std::size_t>(start & 7)]);
                run.Run({np + " " + Name("start", start), kFORCAST, barCount, nullptr, start, arg1, Number(p),
                         kAbsent, &series});
            }
            run.Run({np + " arg3-present", kFORCAST, barCount, nullptr, 0, kSeries, Number(p), kNoAccess,
                     &series});
        }
        // The missing-argument cases stand outside the period loop because they do not depend on
        // the period tried.
        run.Run({n + " no-arg1", kMYMACLOSE, barCount, &bars, -1, kAbsent, kAbsent, kAbsent, &series});
        run.Run({n + " no-arg1", kMYMACLOSE_CALC_PREV, barCount, nullptr, -1, kAbsent, kAbsent, kAbsent,
                 &series});
        run.Run({n + " no-arg1", kMYMAVAR, barCount, &bars, 0, kAbsent, Number(3), kAbsent, &series});
        run.Run({n + " no-arg2", kMYMAVAR, barCount, &bars, 0, kNoAccess, kAbsent, kAbsent, &series});
        run.Run(
            {n + " no-arg2", kMYMAVAR_CALC_PREV, barCount, nullptr, 0, kNoAccess, kAbsent, kAbsent, &series});
        run.Run({n + " no-arg1", kFORCAST, barCount, nullptr, 0, kAbsent, Number(3), kAbsent, &series});
        run.Run({n + " no-arg2", kFORCAST, barCount, nullptr, 0, kSeries, kAbsent, kAbsent, &series});
    }
}

// Hostile prices through the averages, the forecast and the engine with
// its accessors, at matching and mismatching bar counts.
void PriceCases(BoundsRun& run) {
    // The periods 40 and 41 below lie at and just past the shorter count, but well inside the
    // longer one.
    for (int count : {40, 200}) {
        for (const BarSet& set : BarSets(count)) {
            // The closes double as the series argument, so the forecast meets the same hostile
            // values as the averages do.
            const std::vector<float> closes = [&] {
                std::vector<float> c;
                for (const BarValues& b : set.bars) c.push_back(b.close);
                return c;
            }();
            const std::string n = std::string(set.name) + " " + Name("barCount", count);
            for (float p : {1.0f, 2.0f, 3.0f, 40.0f, 41.0f}) {
                const std::string np = n + " number=" + FloatName(p);
                run.Run({np, kMYMACLOSE, count, &set.bars, -1, Number(p), kAbsent, kAbsent, &closes});
                for (std::int32_t start : {0, 5, 39})
                    run.Run({np + " " + Name("start", start), kMYMAVAR, count, &set.bars, start, kNoAccess,
                             Number(p), kAbsent, &closes});
                for (std::int32_t start : {-1, 0, 5})
                    run.Run({np + " " + Name("start", start), kFORCAST, count, nullptr, start,
                             start < 0 ? Number(closes[3]) : kSeries, Number(p), kAbsent, &closes});
            }
            for (std::int32_t passCount : {count, 0, 1, 2, 3}) {
                const std::string np = std::string(set.name) + " pass=" + std::to_string(passCount);
                // The pass has to come before its accessors, since it sets the count they are
                // judged against. Passes shorter than the set use its first bars only.
                run.Run({np, kFORZQ2, passCount, &set.bars, -1, kNoAccess, kNoAccess, kNoAccess, &closes});
                for (int accessor = kFirstAccessor; accessor < kExportCount; ++accessor)
                    for (std::int32_t barCount : {passCount, passCount + 1, passCount - 1})
                        run.Run({np + " " + Name("barCount", barCount), accessor, barCount, nullptr, 0,
                                 kNoAccess, kNoAccess, kNoAccess, &closes});
            }
        }
    }
    // Passes on no bars with a negative count: nothing to copy afterwards.
    for (std::int32_t passCount : {-1, kMin}) {
        const std::vector<float> none;
        // With no bars given the export receives a no-access address, so any attempt to read a
        // price under a negative count faults.
        run.Run({Name("pass", passCount), kFORZQ2, passCount, nullptr, -1, kAbsent, kAbsent, kAbsent, &none});
        for (int accessor = kFirstAccessor; accessor < kExportCount; ++accessor)
            for (std::int32_t barCount : {passCount, 0, 1})
                run.Run({Name("pass", passCount) + " " + Name("barCount", barCount), accessor, barCount,
                         nullptr, 0, kNoAccess, kNoAccess, kNoAccess, &none});
    }
}

}  // namespace

// Loads the module and runs all cases on it in a fixed order. The accessor cases come first
// because they need a module in which no pass has run. The argument cases make no pass either, so
// the first one happens in the price cases.
void CheckBounds(const std::string& dllPath) {
    LoadedModule module;
    // Without a module there is nothing to call, so no case runs and no count is noted.
    if (!LoadModule(dllPath, module)) return;
    BoundsRun run(module);
    // Before any pass: accessors refuse every count but 0.
    const std::vector<float> none;
    for (int accessor = kFirstAccessor; accessor < kExportCount; ++accessor)
        for (std::int32_t barCount : {0, 1, 300})
            run.Run({"before-any-pass " + Name("barCount", barCount), accessor, barCount, nullptr, 0,
                     kNoAccess, kNoAccess, kNoAccess, &none});
    ArgumentCases(run);
    PriceCases(run);
    Note("%d guarded calls", run.cases());
}

}  // namespace wintest

// Times each export of RARere.dll, loaded the way the host loads it, against
// the literal code compiled into this program, and prints bars per second
// and the ratio. Run under Wine from the DLL's directory.
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "averages/close_average_literal.h"
#include "average_yardsticks.h"
#include "bench_bars.h"
#include "pass_sizes.h"
#include "bar_read_yardstick.h"
#include "engine/bar_compare.h"
#include "engine/engine_pass.h"
#include "forecast/forecast_literal.h"
#include "engine/store.h"
#include "module.h"

namespace {

double Now() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Seconds per call: repeated until a quarter of a second has passed, the
// fastest of three such rounds.
template <class Body>
double SecondsPerCall(Body body) {
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        int calls = 0;
        const double start = Now();
        double elapsed = 0.0;
        do {
            body();
            ++calls;
            elapsed = Now() - start;
        } while (elapsed < 0.25);
        if (elapsed / calls < best) best = elapsed / calls;
    }
    return best;
}

// Seconds per call of two bodies timed in alternating rounds, the fastest
// round of each: on a shared machine the load changes within seconds, and
// alternating lets both see the same.
template <class BodyA, class BodyB>
void SecondsPerCallSideBySide(BodyA a, BodyB b, double& secondsA, double& secondsB) {
    secondsA = secondsB = 1e30;
    for (int round = 0; round < 6; ++round) {
        for (int which = 0; which < 2; ++which) {
            int calls = 0;
            const double start = Now();
            double elapsed = 0.0;
            do {
                if (which == 0)
                    a();
                else
                    b();
                ++calls;
                elapsed = Now() - start;
            } while (elapsed < 0.1);
            double& best = which == 0 ? secondsA : secondsB;
            if (elapsed / calls < best) best = elapsed / calls;
        }
    }
}

using rarere::bench::Call;

void Row(const char* name, int bars, double dllSeconds, double literalSeconds) {
    if (literalSeconds > 0.0) {
        std::printf("%-22s %9d %14.0f %14.0f %8.2f\n", name, bars, bars / dllSeconds, bars / literalSeconds,
                    literalSeconds / dllSeconds);
    } else {
        std::printf("%-22s %9d %14.0f %14s %8s\n", name, bars, bars / dllSeconds, "-", "-");
    }
}

// The DLL's exports, found by their decorated names as the Windows test host finds them.
using wintest::LoadedModule;

// One export with a window of `window` bars against its literal loop, which
// writes `literal`; the first valid bar is window - 1 for both.
template <class Fast, class Slow>
void TimeWindowed(const char* exportName, int count, int window, const Call& call,
                  std::vector<float>& literal, Fast fast, Slow slow) {
    const double dllSeconds = SecondsPerCall(fast);
    const double literalSeconds = SecondsPerCall(slow);
    char name[32];
    std::snprintf(name, sizeof name, "%s n=%d", exportName, window);
    Row(name, count, dllSeconds, literalSeconds);
    if (std::memcmp(literal.data() + window - 1, call.result.data() + window - 1,
                    (count - window + 1) * sizeof(float)) != 0)
        std::printf("  (the DLL's %s differs from the literal loop)\n", exportName);
}

void TimeForecast(const LoadedModule& dll, int count, int window) {
    Call call(rarere::bench::RandomWalk(count));
    std::vector<float> literal(call.result.size());
    call.number2 = static_cast<float>(window);
    call.record.arg1 = call.closes.data();
    call.record.arg1Start = 0;
    call.record.arg2 = &call.number2;
    TimeWindowed(
        "FORCAST", count, window, call, literal, [&] { dll.functions[wintest::kFORCAST](&call.record); },
        [&] { rarere::ForecastLiteral(call.closes.data(), count, window - 1, window, literal.data()); });
}

void TimeCloseAverage(const LoadedModule& dll, int count, int period) {
    Call call(rarere::bench::RandomWalk(count));
    std::vector<float> literal(call.result.size());
    call.number1 = static_cast<float>(period);
    call.record.arg1 = &call.number1;
    TimeWindowed(
        "MYMACLOSE", count, period, call, literal, [&] { dll.functions[wintest::kMYMACLOSE](&call.record); },
        [&] { rarere::CloseAverageLiteral(call.bars.data(), count, period - 1, period, literal.data()); });
}

// The yardsticks of the close averages (average_yardsticks.h), against the
// literal average of the same bars: reading the closes only, and the
// running-sum average over packed floats, the latter in rounds alternating
// with the DLL's MYMACLOSE of the same period, whose ratio to it follows.
void TimeAverageYardsticks(const LoadedModule& dll, int count, int period) {
    Call call(rarere::bench::RandomWalk(count));
    std::vector<float> literal(call.result.size());
    const double slow = SecondsPerCall(
        [&] { rarere::CloseAverageLiteral(call.bars.data(), count, period - 1, period, literal.data()); });
    Row("reading the closes", count,
        SecondsPerCall([&] { rarere::bench::ReadClosesOnly(call.bars.data(), count, call.result.data()); }),
        slow);
    call.number1 = static_cast<float>(period);
    call.record.arg1 = &call.number1;
    double dllSeconds = 0.0, runningSeconds = 0.0;
    SecondsPerCallSideBySide(
        [&] { dll.functions[wintest::kMYMACLOSE](&call.record); },
        [&] { rarere::bench::RunningSumAverage(call.closes.data(), count, period, literal.data()); },
        dllSeconds, runningSeconds);
    char name[32];
    std::snprintf(name, sizeof name, "running sum n=%d", period);
    Row(name, count, runningSeconds, slow);
    std::printf("  MYMACLOSE n=%d / running sum, alternating rounds: %.2f\n", period,
                runningSeconds / dllSeconds);
}

void TimeAverages(const LoadedModule& dll, int count) {
    TimeCloseAverage(dll, count, 20);
    TimeAverageYardsticks(dll, count, 20);
    Call call(rarere::bench::RandomWalk(count));
    std::vector<float> literal(call.result.size());
    call.number1 = 20.0f;
    call.record.arg1 = &call.number1;
    Row("MYMACLOSE_CALC_PREV", count,
        SecondsPerCall([&] { dll.functions[wintest::kMYMACLOSE_CALC_PREV](&call.record); }), 0.0);

    call.number2 = 20.0f;
    call.record.arg1 = call.closes.data();
    call.record.arg1Start = 5;
    call.record.arg2 = &call.number2;
    const double fastVar = SecondsPerCall([&] { dll.functions[wintest::kMYMAVAR](&call.record); });
    const double slowVar =
        SecondsPerCall([&] { rarere::CloseAverageLiteral(call.bars.data(), count, 24, 20, literal.data()); });
    Row("MYMAVAR n=20", count, fastVar, slowVar);
    Row("MYMAVAR_CALC_PREV", count,
        SecondsPerCall([&] { dll.functions[wintest::kMYMAVAR_CALC_PREV](&call.record); }), 0.0);
}

// FORZQ2 as a whole pass: the close of bar kWholePassBar moves in place on
// every call, so that no call can go on from the one before.
void WholePass(const LoadedModule& dll, Call& call) {
    float& close = call.bars[rarere::bench::kWholePassBar].close;
    close = std::nextafter(close, close < 100.0f ? 1e30f : -1e30f);
    dll.functions[wintest::kFORZQ2](&call.record);
}

// The literal pass is quadratic on the long S1 run: there it is timed up to
// 10,000 bars only. With `accessors`, each accessor after a random walk's
// pass.
void TimeEngine(const LoadedModule& dll, int count, bool longRun, bool accessors = true) {
    Call call(longRun ? rarere::bench::LongS1Run(count) : rarere::bench::RandomWalk(count));
    rarere::SeriesStore store{};
    const double fast = SecondsPerCall([&] { WholePass(dll, call); });
    const double slow =
        !longRun || count <= 10000
            ? SecondsPerCall([&] { rarere::EnginePassLiteral(store, call.bars.data(), count); })
            : 0.0;
    rarere::ResetStore(store);
    Row(longRun ? "FORZQ2 long S1 run" : "FORZQ2 random walk", count, fast, slow);
    if (!longRun && accessors) {
        dll.functions[wintest::kFORZQ2](&call.record);
        for (int which = wintest::kFirstAccessor; which < wintest::kExportCount; ++which) {
            // "_ZQ_HS@4" shown as "ZQ_HS (accessor)"
            const char* decorated = wintest::DecoratedName(which);
            char name[32];
            std::snprintf(name, sizeof name, "%.*s (accessor)", static_cast<int>(std::strlen(decorated)) - 3,
                          decorated + 1);
            Row(name, count, SecondsPerCall([&] { dll.functions[which](&call.record); }), 0.0);
        }
    }
}

// FORZQ2 again on the same security, bars per call, against the DLL's whole
// pass on alternating bars (the "literal" column here): identical bars, a
// tick (the last close alternating between two values), one bar appended
// (64 in a row, then the count goes back within the timed calls); then the
// bar compare compiled into this program against a bare read of every
// record.
void TimeEngineAgain(const LoadedModule& dll, int count) {
    constexpr int kAppends = 64;
    Call call(rarere::bench::RandomWalk(count + kAppends));
    call.record.barCount = count;
    const auto pass = dll.functions[wintest::kFORZQ2];
    const double whole = SecondsPerCall([&] { WholePass(dll, call); });
    pass(&call.record);
    Row("FORZQ2 identical", count, SecondsPerCall([&] { pass(&call.record); }), whole);
    float& last = call.bars[static_cast<std::size_t>(count - 1)].close;
    const float close = last;
    Row("FORZQ2 tick", count, SecondsPerCall([&] {
            last = last == close ? close * 1.0001f : close;
            pass(&call.record);
        }),
        whole);
    last = close;
    int appended = 0;
    Row("FORZQ2 append 1", count, SecondsPerCall([&] {
            appended = appended == kAppends ? 0 : appended + 1;
            call.record.barCount = count + appended;
            pass(&call.record);
        }),
        whole);
    call.record.barCount = count;
    rarere::SeriesStore store{};
    rarere::EnginePass(store, call.bars.data(), count);
    std::int32_t same = 0;
    const double compare = SecondsPerCall([&] {
        same =
            rarere::FirstDifferentBar(call.bars.data(), store.series[rarere::highCopy],
                                      store.series[rarere::lowCopy], store.series[rarere::closeCopy], count);
    });
    std::uint32_t folded = 0;
    const double read =
        SecondsPerCall([&] { folded |= rarere::bench::ReadEveryRecord(call.bars.data(), count); });
    rarere::ResetStore(store);
    Row("bar compare", count, compare, read);
    if (same != count || folded == 0x12345678u) std::printf("  (the compare found a difference)\n");
}

// Four charts of 3,000 bars, each a security of its own, recalculated in
// turn after a tick on one of them: bars per FORZQ2 call, against the whole
// pass on 3,000 bars.
void TimeLayout(const LoadedModule& dll) {
    constexpr int kBars = 3000;
    std::vector<Call> charts;
    for (std::uint64_t seed = 1; seed <= 4; ++seed)
        charts.emplace_back(rarere::bench::RandomWalk(kBars, seed));
    const auto pass = dll.functions[wintest::kFORZQ2];
    const double whole = SecondsPerCall([&] { WholePass(dll, charts[0]); });
    std::size_t tick = 0;
    const double layout = SecondsPerCall([&] {
        float& last = charts[tick++ % 4].bars.back().close;
        last = std::nextafter(last, 1e30f);
        for (Call& chart : charts) pass(&chart.record);
    });
    Row("FORZQ2 4 charts", kBars, layout / 4, whole);
}

// A live chart appended to bar by bar: microseconds per FORZQ2 call over
// the appends from `count` to twice `count` bars (the fastest of five such
// streams, each on a security of its own), against the whole pass on
// `count` bars.
void TimeAppendStream(const LoadedModule& dll, int count) {
    Call call(rarere::bench::RandomWalk(2 * count));
    const auto pass = dll.functions[wintest::kFORZQ2];
    call.record.barCount = count;
    const double whole = SecondsPerCall([&] { WholePass(dll, call); });
    double best = 1e30;
    for (int stream = 0; stream < 5; ++stream) {
        call.bars[0].close = std::nextafter(call.bars[0].close, 1e30f);
        call.record.barCount = count;
        pass(&call.record);
        const double start = Now();
        for (int n = count + 1; n <= 2 * count; ++n) {
            call.record.barCount = n;
            pass(&call.record);
        }
        best = std::min(best, (Now() - start) / count);
    }
    std::printf("FORZQ2 appends %d to %d bars: %.2f us a call, whole pass at %d bars %.2f us: %.1fx\n", count,
                2 * count, best * 1e6, count, whole * 1e6, whole / best);
}

// Charts of 3,000 bars in turn with one tick per round on one of them:
// microseconds per FORZQ2 call, for layouts of 1 to 16 charts, each chart's
// bar 0 its own or all charts' the same (their later bars differ).
void TimeLayouts(const LoadedModule& dll) {
    constexpr int kBars = 3000;
    const auto pass = dll.functions[wintest::kFORZQ2];
    Call single(rarere::bench::RandomWalk(kBars, 99));
    const double whole = SecondsPerCall([&] { WholePass(dll, single); });
    std::printf("layouts of %d-bar charts, one tick a round: us per FORZQ2 call (whole pass %.2f us)\n",
                kBars, whole * 1e6);
    std::printf("%8s %14s %14s\n", "charts", "bar 0 its own", "bar 0 shared");
    for (const int n : {1, 4, 8, 9, 10, 12, 16}) {
        double perCall[2];
        for (int shared = 0; shared < 2; ++shared) {
            std::vector<Call> charts;
            for (int k = 0; k < n; ++k) {
                charts.emplace_back(rarere::bench::RandomWalk(kBars, static_cast<std::uint64_t>(100 + k)));
                if (shared != 0) charts.back().bars[0] = charts[0].bars[0];
            }
            std::size_t tick = 0;
            perCall[shared] = SecondsPerCall([&] {
                                  float& last = charts[tick++ % charts.size()].bars.back().close;
                                  last = std::nextafter(last, 1e30f);
                                  for (Call& chart : charts) pass(&chart.record);
                              }) /
                              n;
        }
        std::printf("%8d %14.2f %14.2f\n", n, perCall[0] * 1e6, perCall[1] * 1e6);
    }
}

// A security never seen before at 1,000,000 bars on every call (bar 0
// changed each time), against the whole pass on one security (bar
// kWholePassBar changed each time).
void TimeNeverSeen(const LoadedModule& dll) {
    constexpr int kBars = 1000000;
    Call call(rarere::bench::RandomWalk(kBars, 7));
    const auto pass = dll.functions[wintest::kFORZQ2];
    double whole = 0.0, fresh = 0.0;
    float& first = call.bars[0].close;
    SecondsPerCallSideBySide([&] { WholePass(dll, call); },
                             [&] {
                                 first = std::nextafter(first, 1e30f);
                                 pass(&call.record);
                             },
                             whole, fresh);
    std::printf("FORZQ2 never-seen security at %d bars: %.2f ms, whole pass %.2f ms: %.2fx\n", kBars,
                fresh * 1e3, whole * 1e3, fresh / whole);
}

// The process's private bytes and their peak, in MB: the committed
// bytes, which Wine reports where it leaves PrivateUsage 0.
void PrintPrivateBytes(const char* when) {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                         sizeof counters);
    std::printf("  private bytes %s: %.1f MB (peak %.1f MB)\n", when, counters.PagefileUsage / 1e6,
                counters.PeakPagefileUsage / 1e6);
}

// Twenty securities of 3,000 to 1,000,000 bars in turn, ten rounds with a
// tick on each: the private bytes with the bars alone and after the rounds
// (the difference is the DLL's stores, the module's and the parked ones).
void TimeRotation(const LoadedModule& dll) {
    static constexpr int kCounts[] = {3000, 30000, 300000, 1000000};
    std::vector<Call> charts;
    for (int k = 0; k < 20; ++k)
        charts.emplace_back(rarere::bench::RandomWalk(kCounts[k % 4], static_cast<std::uint64_t>(200 + k)));
    const auto pass = dll.functions[wintest::kFORZQ2];
    std::printf("rotation over 20 securities (5 each of 3,000, 30,000, 300,000 and 1,000,000 bars):\n");
    PrintPrivateBytes("with the bars, before the rounds");
    const double start = Now();
    for (int round = 0; round < 10; ++round) {
        for (Call& chart : charts) {
            float& last = chart.bars.back().close;
            last = std::nextafter(last, 1e30f);
            pass(&chart.record);
        }
    }
    std::printf("  10 rounds: %.0f ms\n", (Now() - start) * 1e3);
    PrintPrivateBytes("after 10 rounds");
}

// Seven charts of 200,000 bars, one of 1,500,000, back to the first: the
// private bytes after each step, and the time of the call back to the
// large chart (a compare where its store stayed parked, a pass where the
// budget released it).
void TimeBudgetSequence(const LoadedModule& dll) {
    std::vector<Call> charts;
    for (int k = 0; k < 7; ++k)
        charts.emplace_back(rarere::bench::RandomWalk(200000, static_cast<std::uint64_t>(300 + k)));
    charts.emplace_back(rarere::bench::RandomWalk(1500000, 400));
    const auto pass = dll.functions[wintest::kFORZQ2];
    std::printf("seven charts of 200,000 bars, one of 1,500,000, back to the first:\n");
    PrintPrivateBytes("with the bars");
    for (int k = 0; k < 7; ++k) pass(&charts[static_cast<std::size_t>(k)].record);
    PrintPrivateBytes("after the seven");
    pass(&charts[7].record);
    PrintPrivateBytes("after the large one");
    pass(&charts[0].record);
    PrintPrivateBytes("back at the first");
    const double start = Now();
    pass(&charts[7].record);
    std::printf("  the large chart again: %.2f ms\n", (Now() - start) * 1e3);
}

}  // namespace

// An optional argument picks the exports to time: FORCAST, MYMA or FORZQ2;
// LAYOUT the layouts, the never-seen security, the appends and the rotation;
// PASS the whole pass at the bar counts where its schedule changes.
int main(int argc, char** argv) {
    const char* only = argc > 1 ? argv[1] : "";
    auto selected = [only](const char* name) { return std::strstr(name, only) != nullptr; };
    LoadedModule dll;
    if (!wintest::LoadModule("RARere.dll", dll)) return 1;
    std::printf("%-22s %9s %14s %14s %8s\n", "export", "bars", "DLL bars/s", "literal bars/s", "ratio");
    for (int count : {1000, 10000, 100000, 1000000}) {
        if (selected("FORCAST")) TimeForecast(dll, count, 14);
        if (selected("MYMA")) TimeAverages(dll, count);
        if (selected("FORZQ2") && count != 10000) TimeEngine(dll, count, false);
    }
    if (selected("FORZQ2")) {
        for (int count : {300, 1000, 10000, 100000, 1000000}) TimeEngineAgain(dll, count);
        TimeLayout(dll);
    }
    // A long window, where sliding sums pay most.
    if (selected("FORCAST")) TimeForecast(dll, 100000, 200);
    if (selected("MYMA")) TimeCloseAverage(dll, 100000, 200);
    if (selected("FORZQ2"))
        for (int count : {1000, 10000, 100000, 1000000}) TimeEngine(dll, count, true);
    // The whole pass at the counts pass_sizes_bench times natively.
    if (selected("PASS"))
        for (int count : rarere::bench::kPassSizes) TimeEngine(dll, count, false, false);
    if (selected("LAYOUT")) {
        TimeAppendStream(dll, 300);
        TimeAppendStream(dll, 3000);
        TimeLayouts(dll);
        TimeNeverSeen(dll);
        TimeRotation(dll);
        TimeBudgetSequence(dll);
    }
    FreeLibrary(dll.handle);
    return 0;
}

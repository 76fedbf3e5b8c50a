// Times each export of RARere.dll, loaded the way the host loads it, against
// the literal code compiled into this program, and prints bars per second
// and the ratio. Run under Wine from the DLL's directory.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "../bench/bench_bars.h"
#include "engine/engine_pass.h"
#include "host/series_store.h"
#include "indicators/forecast.h"
#include "indicators/moving_average.h"

namespace {

using rarere::BarRecord;
using rarere::CallRecord;
using Export = std::int32_t(__stdcall*)(const CallRecord*);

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

struct Call {
    std::vector<BarRecord> bars;
    std::vector<float> closes, result;
    float number1 = 0.0f, number2 = 0.0f;
    CallRecord record;

    explicit Call(std::vector<BarRecord> callBars) : bars(std::move(callBars)) {
        closes = rarere::bench::Closes(bars);
        result.assign(bars.size(), 0.0f);
        std::memset(&record, 0, sizeof record);
        record.barCount = static_cast<std::int32_t>(bars.size());
        record.bars = bars.data();
        record.result = result.data();
        record.arg1Start = -1;
    }
};

void Row(const char* name, int bars, double dllSeconds, double literalSeconds) {
    if (literalSeconds > 0.0) {
        std::printf("%-22s %9d %14.0f %14.0f %8.2f\n", name, bars, bars / dllSeconds, bars / literalSeconds,
                    literalSeconds / dllSeconds);
    } else {
        std::printf("%-22s %9d %14.0f %14s %8s\n", name, bars, bars / dllSeconds, "-", "-");
    }
}

}  // namespace

int main() {
    HMODULE dll = LoadLibraryA("RARere.dll");
    if (dll == nullptr) {
        std::printf("cannot load RARere.dll\n");
        return 1;
    }
    auto find = [dll](const char* name) { return reinterpret_cast<Export>(reinterpret_cast<void*>(GetProcAddress(dll, name))); };
    const Export forcast = find("_FORCAST@4"), maclose = find("_MYMACLOSE@4"), mavar = find("_MYMAVAR@4");
    const Export macloseCalcPrev = find("_MYMACLOSE_CALC_PREV@4"), mavarCalcPrev = find("_MYMAVAR_CALC_PREV@4");
    const Export forzq2 = find("_FORZQ2@4"), zqUpp = find("_ZQ_UPP@4"), zqHs = find("_ZQ_HS@4");
    if (!forcast || !maclose || !mavar || !macloseCalcPrev || !mavarCalcPrev || !forzq2 || !zqUpp || !zqHs) {
        std::printf("an export is missing\n");
        return 1;
    }
    std::printf("%-22s %9s %14s %14s %8s\n", "export", "bars", "DLL bars/s", "literal bars/s", "ratio");
    for (int count : {1000, 100000, 1000000}) {
        Call call(rarere::bench::RandomWalk(count));
        std::vector<float> literal(call.result.size());

        call.number2 = 14.0f;
        call.record.arg1 = call.closes.data();
        call.record.arg1Start = 0;
        call.record.arg2 = &call.number2;
        const double forcastDll = SecondsPerCall([&] { forcast(&call.record); });
        const double forcastLiteral = SecondsPerCall(
            [&] { rarere::ForecastLiteral(call.closes.data(), count, 13, 14, literal.data()); });
        const bool forcastSame = std::memcmp(literal.data() + 13, call.result.data() + 13, (count - 13) * 4) == 0;
        Row("FORCAST n=14", count, forcastDll, forcastLiteral);

        call.number1 = 20.0f;
        call.record.arg1 = &call.number1;
        call.record.arg1Start = -1;
        call.record.arg2 = nullptr;
        const double macloseDll = SecondsPerCall([&] { maclose(&call.record); });
        const double macloseLiteral = SecondsPerCall(
            [&] { rarere::CloseAverageLiteral(call.bars.data(), count, 19, 20, literal.data()); });
        const bool macloseSame = std::memcmp(literal.data() + 19, call.result.data() + 19, (count - 19) * 4) == 0;
        Row("MYMACLOSE n=20", count, macloseDll, macloseLiteral);
        Row("MYMACLOSE_CALC_PREV", count, SecondsPerCall([&] { macloseCalcPrev(&call.record); }), 0.0);

        call.number2 = 20.0f;
        call.record.arg1 = call.closes.data();
        call.record.arg1Start = 5;
        call.record.arg2 = &call.number2;
        const double mavarDll = SecondsPerCall([&] { mavar(&call.record); });
        const double mavarLiteral = SecondsPerCall(
            [&] { rarere::CloseAverageLiteral(call.bars.data(), count, 24, 20, literal.data()); });
        Row("MYMAVAR n=20", count, mavarDll, mavarLiteral);
        Row("MYMAVAR_CALC_PREV", count, SecondsPerCall([&] { mavarCalcPrev(&call.record); }), 0.0);

        rarere::SeriesStore store{};
        for (int longRun = 0; longRun < 2; ++longRun) {
            Call engine(longRun ? rarere::bench::LongS1Run(count) : rarere::bench::RandomWalk(count));
            const double fast = SecondsPerCall([&] { forzq2(&engine.record); });
            // The literal pass is quadratic on the long S1 run: timed up to 10,000 bars only.
            const bool timeLiteral = !longRun || count <= 10000;
            const double lit = timeLiteral ? SecondsPerCall([&] {
                rarere::EnginePassLiteral(store, engine.bars.data(), count);
            }) : 0.0;
            Row(longRun ? "FORZQ2 long S1 run" : "FORZQ2 random walk", count, fast, lit);
            if (!longRun) {
                Row("ZQ_UPP (accessor)", count, SecondsPerCall([&] { zqUpp(&engine.record); }), 0.0);
                Row("ZQ_HS (accessor)", count, SecondsPerCall([&] { zqHs(&engine.record); }), 0.0);
            }
        }
        rarere::ResetStore(store);
        if (!forcastSame || !macloseSame) std::printf("  (DLL results differ from the literal at %d bars)\n", count);
    }
    {
        Call engine(rarere::bench::LongS1Run(10000));
        rarere::SeriesStore store{};
        const double fast = SecondsPerCall([&] { forzq2(&engine.record); });
        const double lit = SecondsPerCall([&] { rarere::EnginePassLiteral(store, engine.bars.data(), 10000); });
        Row("FORZQ2 long S1 run", 10000, fast, lit);
        rarere::ResetStore(store);
    }
    FreeLibrary(dll);
    return 0;
}

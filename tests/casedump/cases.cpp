/*
 * Runs a fixed list of named calls against the module's exports and writes each as one text line:
 * the export and case name, the returned value, the buffer size and the bits of every result
 * element. RunAllCases calls the groups one after another, and each group builds Call values that
 * CaseLog::Run turns into records for the invoker. Floats are written as bits, so two outputs
 * agree only where the results agree to the last bit. The order of the groups and of the calls
 * within them matters, because an accessor call carries no bars and follows on from the engine
 * passes made before it.
 */
#include "cases.h"

#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "case_data.h"

namespace casedump {

const char* ExportName(Export which) { return rarere::kExportTable[static_cast<int>(which)].name; }

namespace {

// Expanded from the accessor list, so the accessors run, and their lines appear, in the order of
// that list. An accessor added to the list joins every engine case without an edit here.
constexpr Export kAccessors[] = {
#define CASEDUMP_ACCESSOR(name, series, firstValid) Export::name,
    RARERE_ACCESSOR_LIST(CASEDUMP_ACCESSOR)
#undef CASEDUMP_ACCESSOR
};

// The classic indicators: every export but the engine pass and its accessors.
constexpr bool IsClassic(int which) {
    const rarere::ExportKind kind = rarere::kExportTable[which].kind;
    return kind != rarere::ExportKind::kEnginePass && kind != rarere::ExportKind::kAccessor;
}
// Counted at compile time because the array below needs its size as a constant. The count and the
// fill use the same predicate, so no slot of kClassics is left at its zero value, which would
// stand for the first export.
constexpr std::size_t CountClassics() {
    std::size_t n = 0;
    for (int i = 0; i < kExportCount; ++i) n += IsClassic(i) ? 1 : 0;
    return n;
}
constexpr std::array<Export, CountClassics()> kClassics = [] {
    std::array<Export, CountClassics()> classics{};
    std::size_t n = 0;
    for (int i = 0; i < kExportCount; ++i)
        if (IsClassic(i)) classics[n++] = static_cast<Export>(i);
    return classics;
}();

using Floats = std::vector<float>;
using Bars = std::vector<Bar>;

// A number argument is a buffer of exactly one float, so only element 0 may be read through the
// pointer the export gets.
Floats Number(float value) { return Floats{value}; }

std::string Str(long long value) { return std::to_string(value); }

// Argument values as they appear in case names: exact, the same everywhere.
std::string BitsName(float value) {
    // Through the bits, values that print alike or round in decimal keep distinct names: 0.0f
    // becomes 0x00000000 and -0.0f becomes 0x80000000, while 3.0f is 0x40400000. The text takes
    // ten characters and a terminator, which fits the sixteen.
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(bits));
    return text;
}

// One call with defaults for whatever a case leaves out. The bars are borrowed and must outlive
// Run; the arguments are owned here, and an empty optional reaches the export as a null pointer.
// The cases fill this with designated initialisers, so the members have to stay in this order.
struct Call {
    const Bars* bars = nullptr;
    // Kept apart from the bars themselves so that a case can announce fewer bars than it holds, a
    // negative count, or a count with no bars at all, as the accessor calls do.
    std::optional<std::int32_t> barCount;  // default: the number of bars
    std::int32_t arg1Start = -1;
    std::optional<Floats> arg1, arg2, arg3;
    std::optional<std::size_t> resultSize;  // default: max(barCount, 0)
};

// Makes the calls and writes their lines. The output file is borrowed: the caller opens and closes
// it. line_ is a member only so that its storage is reused from one case to the next.
class CaseLog {
public:
    CaseLog(Invoker invoke, std::FILE* out) : invoke_(invoke), out_(out) {}

    void Run(const std::string& name, Export which, const Call& call) {
        static const Bars kNoBars;
        const Bars& bars = call.bars != nullptr ? *call.bars : kNoBars;
        const std::int32_t barCount = call.barCount.value_or(static_cast<std::int32_t>(bars.size()));
        // A barCount of -5 gives size 0 instead of wrapping to a huge unsigned number. A case sets
        // resultSize itself when it wants to see elements beyond the announced bars.
        const std::size_t size =
            call.resultSize.value_or(barCount > 0 ? static_cast<std::size_t>(barCount) : 0);
        std::vector<std::uint32_t> fill(size + 1, kResultFill);
        std::vector<float> result(size + 1);  // never empty, so data() is a real buffer
        // Copied as bytes, since a float load or assignment may turn a signalling NaN into a quiet
        // one and change the pattern.
        std::memcpy(result.data(), fill.data(), fill.size() * sizeof(float));
        const CaseCall record{barCount,
                              bars.data(),
                              bars.size(),
                              call.arg1Start,
                              call.arg1 ? call.arg1->data() : nullptr,
                              call.arg2 ? call.arg2->data() : nullptr,
                              call.arg3 ? call.arg3->data() : nullptr,
                              result.data()};
        const std::int32_t returned = invoke_(which, record);

        line_.assign(ExportName(which));
        line_ += '/';
        line_ += name;
        line_ += ' ' + Str(returned) + ' ' + Str(static_cast<long long>(size));
        static const char kHex[] = "0123456789abcdef";
        // Elements the export did not write show up as 7fa5a5a5, so the line also records where
        // writing began and ended. The spare last element is not printed.
        for (std::size_t i = 0; i < size; ++i) {
            std::uint32_t bits;
            std::memcpy(&bits, &result[i], sizeof bits);
            char word[9];
            word[0] = ' ';
            // Highest four bits first: d = 0 shifts by 28 and d = 7 by 0, so 1.0f is written as
            // 3f800000. Building the digits by hand spares a formatted print per element, which
            // counts in walks of up to 40000 bars.
            for (int d = 0; d < 8; ++d) word[1 + d] = kHex[(bits >> (28 - 4 * d)) & 0xf];
            line_.append(word, 9);
        }
        line_ += '\n';
        std::fwrite(line_.data(), 1, line_.size(), out_);
        ++lines_;
    }

    int lines() const { return lines_; }

private:
    Invoker invoke_;
    std::FILE* out_;
    std::string line_;
    int lines_ = 0;
};

// FORZQ2 on `bars`, then every accessor with a record of `accessorCount`
// bars and a result buffer of `resultSize` elements.
void EnginePass(CaseLog& log, const std::string& name, const Bars& bars,
                std::optional<std::int32_t> passCount = std::nullopt,
                std::optional<std::int32_t> accessorCount = std::nullopt,
                std::optional<std::size_t> resultSize = std::nullopt) {
    log.Run(name, Export::FORZQ2, {.bars = &bars, .barCount = passCount});
    // The accessors get the count of the pass unless a case asks for another. With 160 bars and a
    // passCount of 120, both the pass and the accessors are told 120, and the accessor names end
    // in /n=120.
    const std::int32_t count =
        accessorCount.value_or(passCount.value_or(static_cast<std::int32_t>(bars.size())));
    for (Export accessor : kAccessors)
        log.Run(name + "/n=" + Str(count), accessor, {.barCount = count, .resultSize = resultSize});
}

// Has to run before the first FORZQ2 call of the process, or the accessors would no longer be seen
// without a pass behind them. The case of 0 bars still gets a buffer of three elements, so that a
// stray write would be visible.
void StoreBeforeAnyPass(CaseLog& log) {
    for (Export accessor : kAccessors) {
        log.Run("fresh/0bars", accessor, {.barCount = 0, .resultSize = 3});
        log.Run("fresh/1bar", accessor, {.barCount = 1});
        log.Run("fresh/300bars", accessor, {.barCount = 300});
    }
}

void WorkedExamples(CaseLog& log) {
    const Bars doubling = BarsFromCloses({1, 1, 2, 4, 8, 16, 32, 64});
    const Floats anySeries(8, -99.0f);
    log.Run("doubling/period=3", Export::MYMACLOSE, {.bars = &doubling, .arg1 = Number(3)});
    log.Run("doubling/period=3.9", Export::MYMACLOSE, {.bars = &doubling, .arg1 = Number(3.9f)});
    // Periods 8 and 9 lie on either side of the data's length: eight bars can fill a window of 8
    // but not one of 9.
    log.Run("doubling/period=8", Export::MYMACLOSE, {.bars = &doubling, .arg1 = Number(8)});
    log.Run("doubling/period=9", Export::MYMACLOSE, {.bars = &doubling, .arg1 = Number(9)});
    log.Run("doubling/period=0.5", Export::MYMACLOSE, {.bars = &doubling, .arg1 = Number(0.5f)});
    log.Run("doubling/series-arg1", Export::MYMACLOSE,
            {.bars = &doubling, .arg1Start = 0, .arg1 = anySeries});
    log.Run("doubling/arg2-present", Export::MYMACLOSE,
            {.bars = &doubling, .arg1 = Number(3), .arg2 = Number(3)});
    log.Run("period=0.5", Export::MYMACLOSE_CALC_PREV, {.arg1 = Number(0.5f)});
    log.Run("period=-2", Export::MYMACLOSE_CALC_PREV, {.arg1 = Number(-2)});
    log.Run("series-arg1", Export::MYMACLOSE_CALC_PREV, {.arg1Start = 0, .arg1 = Number(3)});
    log.Run("doubling/start=4/period=3", Export::MYMAVAR,
            {.bars = &doubling, .arg1Start = 4, .arg1 = anySeries, .arg2 = Number(3)});
    log.Run("doubling/start=6/period=3", Export::MYMAVAR,
            {.bars = &doubling, .arg1Start = 6, .arg1 = anySeries, .arg2 = Number(3)});
    log.Run("doubling/start=-1", Export::MYMAVAR,
            {.bars = &doubling, .arg1Start = -1, .arg1 = anySeries, .arg2 = Number(3)});
    log.Run("doubling/arg3-present", Export::MYMAVAR,
            {.bars = &doubling, .arg1Start = 4, .arg1 = anySeries, .arg2 = Number(3), .arg3 = Number(1)});
    log.Run("period=5.9", Export::MYMAVAR_CALC_PREV, {.arg1Start = 7, .arg2 = Number(5.9f)});
    log.Run("no-arg2", Export::MYMAVAR_CALC_PREV, {.arg1 = Number(5)});

    const Bars five(5, Bar{1, 1, 1});
    const Floats powers = {1, 2, 4, 8, 16};
    // With five elements, 5 is the longest window that fits and 6 the first that does not; 3.7
    // tries a fraction, 0.5 a length below one and -4 a negative one.
    for (float n : {3.0f, 3.7f, 2.0f, 1.0f, 5.0f, 6.0f, 0.5f, -4.0f})
        log.Run("powers/start=0/N=" + BitsName(n), Export::FORCAST,
                {.bars = &five, .arg1Start = 0, .arg1 = powers, .arg2 = Number(n)});
    log.Run("powers/arg3-present", Export::FORCAST,
            {.bars = &five, .arg1Start = 0, .arg1 = powers, .arg2 = Number(3), .arg3 = Number(3)});
    log.Run("powers/start=2/N=3", Export::FORCAST,
            {.bars = &five, .arg1Start = 2, .arg1 = powers, .arg2 = Number(3)});

    // 21, 23, 25 at indexes 10 to 12: slope 2, intercept 1, end value 25.
    Floats line(13, 0.0f);
    // The other elements stay 0, so a window that reached back to index 9 or earlier would pull
    // the end value away from 25.
    line[10] = 21;
    line[11] = 23;
    line[12] = 25;
    const Bars thirteen(13, Bar{1, 1, 1});
    log.Run("line-at-10/start=10/N=3", Export::FORCAST,
            {.bars = &thirteen, .arg1Start = 10, .arg1 = line, .arg2 = Number(3)});

    // Element j = 2j + 1: exactly 2i + 1 far out, for any window.
    Floats odd(5000);
    // The largest element is 2 * 4999 + 1 = 9999, far below 2^24, so every value is exact as a
    // float and any deviation comes from the fit.
    for (int j = 0; j < 5000; ++j) odd[static_cast<std::size_t>(j)] = static_cast<float>(2 * j + 1);
    const Bars many(5000, Bar{1, 1, 1});
    for (float n : {2.0f, 3.0f, 17.0f, 60.0f})
        log.Run("odd-5000/start=0/N=" + BitsName(n), Export::FORCAST,
                {.bars = &many, .arg1Start = 0, .arg1 = odd, .arg2 = Number(n)});
}

// Every combination of present and absent arguments and of the kind marker.
void Refusals(CaseLog& log) {
    const Bars bars = RandomWalk(11, 20, 10.0);
    // Read as the number 5 or as a series, as arg1Start says: a series
    // argument always has an element per bar.
    Floats fiveThenCloses = Closes(bars);
    // The same buffer serves both readings, so the a1 part of a name tells only whether the
    // argument is present, and the start part alone changes how it is meant. Each export gets 2 *
    // 2 * 2 * 3 = 24 lines.
    fiveThenCloses[0] = 5;
    const std::optional<Floats> arg1Forms[] = {std::nullopt, fiveThenCloses};
    const std::optional<Floats> laterForms[] = {std::nullopt, Number(5)};
    for (Export which : kClassics)
        for (int a1 = 0; a1 < 2; ++a1)
            for (int a2 = 0; a2 < 2; ++a2)
                for (int a3 = 0; a3 < 2; ++a3)
                    for (std::int32_t start : {-1, 0, 3}) {
                        const std::string name = "args/a1=" + Str(a1) + "/a2=" + Str(a2) + "/a3=" + Str(a3) +
                                                 "/start=" + Str(start);
                        log.Run(name, which,
                                {.bars = &bars,
                                 .arg1Start = start,
                                 .arg1 = arg1Forms[a1],
                                 .arg2 = laterForms[a2],
                                 .arg3 = laterForms[a3]});
                    }
}

// Number arguments at the edges of the conversion to a count.
void NumberConversions(CaseLog& log) {
    const float inf = std::numeric_limits<float>::infinity();
    // The values sit around limits: 19, 20 and 21 around the 20 bars used here; 2147483520, the
    // largest float below 2^31, beside 2^31 itself; 2^32; and 9.2233715e18, the largest float
    // below 2^63, beside 1e19 above it. A C++ cast of an out-of-range float to an integer is
    // undefined, so these cases pin down what each build does instead.
    const float values[] = {0.0f,
                            -0.0f,
                            0.7f,
                            1.0f,
                            1.5f,
                            2.0f,
                            3.9f,
                            -2.0f,
                            -3.9f,
                            19.0f,
                            20.0f,
                            21.0f,
                            std::numeric_limits<float>::quiet_NaN(),
                            inf,
                            -inf,
                            std::numeric_limits<float>::denorm_min(),
                            3e38f,
                            -3e38f,
                            2147483520.0f,
                            2147483648.0f,
                            -2147483520.0f,
                            -2147483648.0f,
                            4294967296.0f,
                            9.2233715e18f,
                            1e19f};
    const Bars bars = RandomWalk(12, 20, 10.0);
    const Floats series = Closes(bars);
    for (float v : values) {
        const std::string name = "number=" + BitsName(v);
        log.Run(name, Export::MYMACLOSE, {.bars = &bars, .arg1 = Number(v)});
        log.Run(name, Export::MYMACLOSE_CALC_PREV, {.arg1 = Number(v)});
        log.Run(name, Export::MYMAVAR, {.bars = &bars, .arg1Start = 0, .arg1 = series, .arg2 = Number(v)});
        log.Run(name + "/start=5", Export::MYMAVAR,
                {.bars = &bars, .arg1Start = 5, .arg1 = series, .arg2 = Number(v)});
        log.Run(name, Export::MYMAVAR_CALC_PREV, {.arg2 = Number(v)});
        log.Run(name, Export::FORCAST, {.bars = &bars, .arg1Start = 0, .arg1 = series, .arg2 = Number(v)});
        log.Run(name + "/number-arg1", Export::FORCAST,
                {.bars = &bars, .arg1Start = -1, .arg1 = Number(7.25f), .arg2 = Number(v)});
    }
    // Starts so far out that the first valid index leaves the signed range.
    for (std::int32_t start : {2147483600, 2147483646, 2147483647})
        for (float v : {1.0f, 2.0f, 47.0f, 48.0f, 2147483520.0f}) {
            // From start 2147483600, adding 47 gives 2147483647, the last signed 32-bit value, and
            // adding 48 goes one past it. The two later starts reach the same edge with numbers of
            // 1 and 2.
            const std::string name = "start=" + Str(start) + "/number=" + BitsName(v);
            log.Run(name, Export::MYMAVAR,
                    {.bars = &bars, .arg1Start = start, .arg1 = series, .arg2 = Number(v)});
            log.Run(name, Export::FORCAST,
                    {.bars = &bars, .arg1Start = start, .arg1 = series, .arg2 = Number(v)});
        }
}

// Each period writes 13 lines, 780 for a data set. The starts cover the front, both sides of the
// longest period, and the end, where start = count leaves no bar at all. At period 1, count -
// period equals count - 1, so that case appears twice under one name.
void AverageSweeps(CaseLog& log, const std::string& data, const Bars& bars) {
    const auto count = static_cast<std::int32_t>(bars.size());
    const Floats anySeries = WideValues(21, count);
    for (int period = 1; period <= 60; ++period) {
        const auto p = static_cast<float>(period);
        const std::string tail = "/period=" + Str(period);
        log.Run(data + tail, Export::MYMACLOSE, {.bars = &bars, .arg1 = Number(p)});
        log.Run(data + tail + ".75", Export::MYMACLOSE, {.bars = &bars, .arg1 = Number(p + 0.75f)});
        log.Run(data + tail, Export::MYMACLOSE_CALC_PREV, {.arg1 = Number(p)});
        log.Run(data + tail, Export::MYMAVAR_CALC_PREV, {.arg2 = Number(p)});
        for (std::int32_t start : {0, 1, 2, 17, 59, 60, count - period, count - 1, count})
            log.Run(data + "/start=" + Str(start) + tail, Export::MYMAVAR,
                    {.bars = &bars, .arg1Start = start, .arg1 = anySeries, .arg2 = Number(p)});
    }
}

// The series must hold at least one element, because its first value serves as the number
// argument. The start count - n leaves exactly n elements, room for a single full window; lengths
// run to 61, and each writes five lines.
void ForecastSweeps(CaseLog& log, const std::string& data, const Floats& series) {
    const auto count = static_cast<std::int32_t>(series.size());
    const Bars bars(series.size(), Bar{1, 1, 1});  // never read
    for (int n = 1; n <= 61; ++n) {
        const auto length = static_cast<float>(n);
        const std::string tail = "/N=" + Str(n);
        for (std::int32_t start : {0, 3, 40, count - n})
            log.Run(data + "/start=" + Str(start) + tail, Export::FORCAST,
                    {.bars = &bars, .arg1Start = start, .arg1 = series, .arg2 = Number(length)});
        // A number argument 1 stands for a series repeating it.
        log.Run(data + "/number-arg1" + tail, Export::FORCAST,
                {.bars = &bars, .arg1Start = -1, .arg1 = Number(series[0]), .arg2 = Number(length)});
    }
}

// Not numbers, infinities, denormals and the largest floats among ordinary
// prices: both builds must carry them through alike.
void SpecialValues(CaseLog& log) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float denormal = std::numeric_limits<float>::denorm_min();
    Floats values = Closes(RandomWalk(51, 120, 30.0));
    // Neighbouring entries are meant to meet in one window: inf and -inf at 30 and 31 sum to NaN,
    // and the two 3.4e38 at 70 and 71 sum to 6.8e38, which overflows a float but not a double.
    // With N = 30, the window ending at 31 also reaches back to the NaN at 10.
    const std::pair<int, float> specials[] = {{10, nan},     {30, inf},     {31, -inf},  {50, denormal},
                                              {70, 3.4e38f}, {71, 3.4e38f}, {90, -0.0f}, {100, -denormal}};
    for (const auto& [at, value] : specials) values[static_cast<std::size_t>(at)] = value;
    const Bars bars = BarsFromCloses(values);
    for (float n : {1.0f, 2.0f, 3.0f, 5.0f, 30.0f}) {
        const std::string tail = "/N=" + BitsName(n);
        log.Run("specials" + tail, Export::MYMACLOSE, {.bars = &bars, .arg1 = Number(n)});
        log.Run("specials/start=4" + tail, Export::MYMAVAR,
                {.bars = &bars, .arg1Start = 4, .arg1 = values, .arg2 = Number(n)});
        log.Run("specials/start=0" + tail, Export::FORCAST,
                {.bars = &bars, .arg1Start = 0, .arg1 = values, .arg2 = Number(n)});
    }
    for (float sample : {nan, inf, -inf, denormal, 3.4e38f})
        log.Run("number-arg1=" + BitsName(sample) + "/N=4", Export::FORCAST,
                {.bars = &bars, .arg1Start = -1, .arg1 = Number(sample), .arg2 = Number(4)});
    // The first three changes touch one field of one bar each, so a difference can be traced to
    // that field. The last makes high minus low 6.8e38, beyond the float range.
    Bars spiky = RandomWalk(52, 300, 30.0);
    spiky[40].close = nan;
    spiky[120].high = inf;
    spiky[200].low = -inf;
    spiky[250] = Bar{3.4e38f, -3.4e38f, 3.4e38f};
    EnginePass(log, "engine/specials", spiky);
}

void EnginePasses(CaseLog& log, const Bars& sample) {
    // Tiny passes first, so that the store grows 0, 1, 2, 3 ...
    EnginePass(log, "engine/0bars", {});
    for (Export accessor : kAccessors) log.Run("engine/0bars/n=1", accessor, {.barCount = 1});
    EnginePass(log, "engine/1bar", {Bar{10, 9, 9.5f}});
    EnginePass(log, "engine/2bars", {Bar{10, 9, 9.5f}, Bar{11, 9.5f, 10.5f}});
    EnginePass(log, "engine/3bars", {Bar{10, 9, 9.5f}, Bar{11, 9.5f, 10.5f}, Bar{10.5f, 8, 8.5f}});
    EnginePass(log, "engine/negative", {}, -5);

    // Bars one unit high around a close given by a formula. The formula works in double and is
    // rounded to float only when stored.
    const auto shaped = [](int count, auto closeAt) {
        Bars bars;
        for (int i = 0; i < count; ++i) {
            const double close = closeAt(i);
            bars.push_back({static_cast<float>(close + 0.5), static_cast<float>(close - 0.5),
                            static_cast<float>(close)});
        }
        return bars;
    };
    EnginePass(log, "engine/constant", Bars(50, Bar{5, 5, 5}));
    EnginePass(log, "engine/rise", shaped(100, [](int i) { return 10.0 + i; }));
    EnginePass(log, "engine/fall", shaped(100, [](int i) { return 200.0 - 1.5 * i; }));
    // Falls from 100 at bar 0 to 40 at bar 60, then climbs back to 99 at bar 119.
    EnginePass(log, "engine/vee", shaped(120, [](int i) { return 100.0 + (i < 60 ? -i : i - 120); }));
    EnginePass(log, "engine/saw", shaped(150, [](int i) { return 50.0 + (i % 10) * 2.0 - (i % 3); }));
    // The integer divisions make the steps: up 7 at every 25th bar and down 3 at every 40th, so
    // the close goes from 27 at bar 39 to 24 at bar 40.
    EnginePass(log, "engine/steps",
               shaped(150, [](int i) { return 20.0 + 7.0 * (i / 25) - 3.0 * (i / 40); }));

    // The store keeps its size: 100 bars, then 50 delivers exactly 50 and
    // leaves the rest of a 100-element buffer alone; then growth to 160.
    const Bars walk100 = RandomWalk(31, 100, 20.0);
    const Bars walk50 = RandomWalk(32, 50, 20.0);
    const Bars walk160 = RandomWalk(33, 160, 20.0);
    EnginePass(log, "engine/100", walk100);
    EnginePass(log, "engine/100-then-50", walk50, std::nullopt, 50, 100);
    for (Export accessor : kAccessors) log.Run("engine/100-then-50/n=100", accessor, {.barCount = 100});
    EnginePass(log, "engine/50-then-160", walk160);
    EnginePass(log, "engine/160-again", RandomWalk(34, 160, 20.0));
    EnginePass(log, "engine/prefix-of-160", walk160, 120);

    // One pass, then records of other bar counts.
    const Bars walk300 = RandomWalk(35, 300, 40.0);
    EnginePass(log, "engine/300", walk300);
    // Announces counts around and far from the 300 of the pass while the printed size stays 300.
    // For 301, the spare element that Run adds keeps the buffer as long as the record claims.
    for (std::int32_t count : {299, 301, 0, -1})
        for (Export accessor : kAccessors)
            log.Run("engine/300/n=" + Str(count), accessor, {.barCount = count, .resultSize = 300});
    EnginePass(log, "engine/0-after-300", {}, std::nullopt, 0, 4);
    for (Export accessor : kAccessors) log.Run("engine/0-after-300/n=300", accessor, {.barCount = 300});

    EnginePass(log, "engine/sample", sample);
    struct Walk {
        std::uint64_t seed;
        int count;
        double scale;
    };
    for (const Walk& w : {Walk{1, 3000, 100.0}, Walk{2, 3000, 1.0}, Walk{3, 2500, 10000.0},
                          Walk{4, 4000, 50.0}, Walk{5, 3000, 0.01}, Walk{6, 2000, 1e6},
                          // long enough for the stretches side by side
                          Walk{7, 20000, 100.0}, Walk{8, 40000, 1.0}})
        EnginePass(log,
                   "engine/walk-seed=" + Str(static_cast<long long>(w.seed)) +
                       "-scale=" + BitsName(static_cast<float>(w.scale)),
                   RandomWalk(w.seed, w.count, w.scale));
    // The same count as the pass before, other bars: every element rewritten.
    EnginePass(log, "engine/walk-seed=7-same-count", RandomWalk(7, 2000, 3.0));
}

}  // namespace

int RunAllCases(Invoker invoke, const std::vector<Bar>& sample, std::FILE* out) {
    CaseLog log(invoke, out);
    // Stays first: SpecialValues makes the first engine pass, and anything after it runs with a
    // pass already behind it.
    StoreBeforeAnyPass(log);
    WorkedExamples(log);
    Refusals(log);
    NumberConversions(log);
    const Bars walk = RandomWalk(41, 500, 100.0);
    AverageSweeps(log, "sample", sample);
    AverageSweeps(log, "walk", walk);
    ForecastSweeps(log, "sample", Closes(sample));
    ForecastSweeps(log, "walk", Closes(walk));
    ForecastSweeps(log, "wide", WideValues(42, 700));
    SpecialValues(log);
    EnginePasses(log, sample);
    return log.lines();
}

int DumpCases(Invoker invoke, const char* csvPath, const char* outPath) {
    std::vector<Bar> sample;
    // Read before the output is opened, so a bad input path leaves an existing output file
    // untouched; opening with "wb" would empty it.
    if (!ReadDailyCsv(csvPath, sample)) {
        std::fprintf(stderr, "casedump: cannot read the daily bars in %s\n", csvPath);
        return 2;
    }
    std::FILE* out = std::fopen(outPath, "wb");  // binary: no CR before LF on Windows
    if (out == nullptr) {
        std::fprintf(stderr, "casedump: cannot write %s\n", outPath);
        return 2;
    }
    const int lines = RunAllCases(invoke, sample, out);
    // Closing flushes what is still buffered, so a failure to write those last bytes shows only in
    // this result, which decides between returning 0 and 2.
    const bool written = std::fclose(out) == 0;
    std::fprintf(stderr, "casedump: %d cases written to %s\n", lines, outPath);
    return written ? 0 : 2;
}

// The generator is static and runs on from call to call, so successive records get different junk,
// yet the fixed seed repeats the whole sequence in each process. The bytes therefore depend on how
// many were asked for before. Each byte is the top eight bits of one 64-bit draw.
void FillJunk(void* bytes, std::size_t count) {
    static Prng junk(0x6a756e6b);
    auto* p = static_cast<unsigned char*>(bytes);
    for (std::size_t i = 0; i < count; ++i) p[i] = static_cast<unsigned char>(junk.Next() >> 56);
}

}  // namespace casedump

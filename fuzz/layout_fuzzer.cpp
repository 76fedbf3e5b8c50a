// libFuzzer target: a trading day of a chart layout. Its bytes decode to a
// parked-store budget and a sequence of operations on up to 12 securities
// (charts): ticks, appends of up to 4,096 bars to about 9,000 a security,
// edits anywhere, special values, shrinks, new securities that share bar 0
// or a longer prefix with another or are a copy of one, kernel level
// changes, passes on no bars, a growth that fails at a chosen allocation,
// the literal pass writing the module store, detach and attach, and rounds
// of every chart in turn. After every FORZQ2 each of the eleven accessors
// must deliver, into a buffer with guard elements on both sides, the bits
// of a whole pass on a fresh store at the same kernel level, NaN payloads
// included, and an accessor with one bar more must refuse and write
// nothing. The bars of a security come from a generator seeded by the
// input, so a short input makes a long day.
//
// Input: byte 0 picks the budget (a quarter of a MiB times 1 ... 7, or the
// module's own), byte 1 and 2 seed the bars; then operations, each a byte
// (the operation % 16, the chart / 16) and its data. RARERE_FUZZ_LEVEL
// holds one kernel level (fuzz_level.h); otherwise operation 9 picks one.
#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "byte_reader.h"
#include "engine/engine_pass.h"
#include "engine/store.h"
#include "failing_heap.h"
#include "fuzz_level.h"
#include "host/exports.h"
#include "host/module_entry.h"
#include "host_bar.h"
#include "host_buffers.h"
#include "host_call.h"
#include "price_paths.h"
#include "simd/cpu_level.h"

namespace rarere::fuzz {
namespace {

constexpr int kMaxSecurities = 12;
constexpr std::int32_t kMaxSecurityBars = 9000;
constexpr int kMaxOperations = 64;

using Accessor = std::int32_t(RARERE_CALL*)(const CallRecord*);
struct AccessorEntry {
    const char* name;
    Accessor call;
    SeriesId series;
    std::int32_t firstValid;
};
const AccessorEntry kAccessors[] = {
#define RARERE_LAYOUT_ACCESSOR(name, series, firstValid) {#name, name, series, firstValid},
    RARERE_ACCESSOR_LIST(RARERE_LAYOUT_ACCESSOR)
#undef RARERE_LAYOUT_ACCESSOR
};

struct Day {
    ByteReader in;
    paths::UnitDraws draws;
    std::vector<std::vector<BarRecord>> securities;
    std::int32_t computedCount = 0;  // the module store's, as the accessors see it
    const char* lastOperation = "";
    int operation = 0;
};

SeriesStore& Reference() {
    static SeriesStore reference{};
    return reference;
}

[[noreturn]] void Fail(const Day& d, const char* what, std::int32_t count, std::int64_t index = -1,
                       std::uint32_t got = 0, std::uint32_t want = 0) {
    std::fprintf(stderr,
                 "rarere fuzz: operation %d (%s) at %s: %s, barCount=%" PRId32 " index=%" PRId64
                 " got=0x%08" PRIx32 " want=0x%08" PRIx32 "\n",
                 d.operation, d.lastOperation, KernelLevelName(ActiveKernelLevel()), what, count, index, got,
                 want);
    std::abort();
}

std::uint32_t Bits(float v) { return std::bit_cast<std::uint32_t>(v); }
float FromBits(std::uint32_t b) { return std::bit_cast<float>(b); }

void Append(Day& d, std::vector<BarRecord>& bars, std::int32_t count) {
    count = std::min<std::int32_t>(count, kMaxSecurityBars - static_cast<std::int32_t>(bars.size()));
    double close = bars.empty() || !(bars.back().close == bars.back().close) ? 100.0 : bars.back().close;
    for (std::int32_t k = 0; k < count; ++k) {
        close = std::max(close + (d.draws.Next() - 0.5) * 4.0, 1.0);
        bars.push_back(MakeBar(close + d.draws.Next() * 2.0, close - d.draws.Next() * 2.0, close));
    }
}

// Every accessor at `count` bars and at one bar more: where the count is
// the module store's, the bits of `expected` (null where nothing is to be
// copied), otherwise a refusal; the guards always untouched.
void CheckAccessors(const Day& d, std::int32_t count, const SeriesStore* expected) {
    ResultBuffer result;
    CallRecord record;
    for (const AccessorEntry& a : kAccessors) {
        for (const std::int32_t asked : {count, count == INT32_MAX ? count : count + 1}) {
            const bool delivers = asked == d.computedCount;
            const std::int32_t size = asked > 0 ? asked : 0;
            result.Allocate(size, true);
            result.Fill(0);
            std::memset(&record, 0xcd, sizeof record);
            record.barCount = asked;
            record.bars = nullptr;
            record.arg1 = record.arg2 = record.arg3 = nullptr;
            record.result = result.Host();
            const std::int32_t returned = a.call(&record);
            if (returned != (delivers ? a.firstValid : -1)) Fail(d, a.name, asked, -1, returned, delivers);
            const std::int32_t copied = delivers && asked > 0 ? asked : 0;
            for (std::int64_t i = -result.guard; i < size + result.guard; ++i) {
                const std::uint32_t got = result.Bits(i);
                if (i >= 0 && i < copied) {
                    const std::uint32_t want = Bits(expected->series[a.series][i]);
                    if (got != want) Fail(d, a.name, asked, i, got, want);
                } else if (got != FillBits(i, 0)) {
                    Fail(d, "an accessor wrote outside what it delivers", asked, i, got, FillBits(i, 0));
                }
            }
        }
    }
}

// FORZQ2 through the export on exactly `count` bars of `bars`, checked
// against a whole pass on a fresh store.
void PassAndCheck(Day& d, const std::vector<BarRecord>& bars, std::int32_t count) {
    const std::int32_t n = count > 0 ? count : 0;
    ExactArray<BarRecord> host;
    host.Allocate(n);
    if (n > 0) std::memcpy(host.data, bars.data(), static_cast<std::size_t>(n) * sizeof(BarRecord));
    ResultBuffer untouched;
    untouched.Allocate(0, true);
    untouched.Fill(1);
    CallRecord record;
    std::memset(&record, 0xcd, sizeof record);
    record.barCount = count;
    record.bars = host.data;
    record.arg1 = record.arg2 = record.arg3 = nullptr;
    record.result = untouched.Host();
    if (FORZQ2(&record) != -1) Fail(d, "FORZQ2 did not return -1", count);
    if (std::memcmp(host.data, bars.data(), static_cast<std::size_t>(n) * sizeof(BarRecord)) != 0)
        Fail(d, "FORZQ2 changed the bars", count);
    for (std::int64_t i = -untouched.guard; i < untouched.guard; ++i)
        if (untouched.Bits(i) != FillBits(i, 1)) Fail(d, "FORZQ2 wrote near its result", count, i);
    SeriesStore& reference = Reference();
    ResetStore(reference);
    if (!EnginePass(reference, host.data, count)) Fail(d, "the reference pass could not grow", count);
    d.computedCount = count;
    CheckAccessors(d, count, &reference);
}

// The bars grown past every store with allocation `failAt` of the growth
// refused: the pass fails and empties the module store, or takes no block
// it is refused and gives the whole pass's bits.
void FailingGrowth(Day& d, const std::vector<BarRecord>& bars, int failAt) {
    std::int32_t largest = ModuleStore().capacity;
    for (const SeriesStore& parked : ModuleParkedStores().store) largest = std::max(largest, parked.capacity);
    std::vector<BarRecord> grown = bars;
    grown.resize(static_cast<std::size_t>(std::max<std::int32_t>(largest + 1, 1)),
                 bars.empty() ? MakeBar(101, 99, 100) : bars.back());
    const auto count = static_cast<std::int32_t>(grown.size());
    ExactArray<BarRecord> host;
    host.Allocate(count);
    std::memcpy(host.data, grown.data(), grown.size() * sizeof(BarRecord));
    CallRecord record{};
    record.barCount = count;
    record.bars = host.data;
    allocationsUntilFailure = failAt;
    SetHeaps(&kFailingHeap);
    FORZQ2(&record);
    SetHeaps(nullptr);
    if (allocationsUntilFailure < 0) {
        if (ModuleStore().capacity != 0 || ModuleStore().computedCount != 0)
            Fail(d, "a failed growth left arrays or a count behind", count);
        d.computedCount = 0;
        CheckAccessors(d, count, nullptr);
    } else {
        allocationsUntilFailure = -1;
        SeriesStore& reference = Reference();
        ResetStore(reference);
        if (!EnginePass(reference, host.data, count)) Fail(d, "the reference pass could not grow", count);
        d.computedCount = count;
        CheckAccessors(d, count, &reference);
    }
}

void Nudge(Day& d, float& value) {
    const std::uint8_t how = d.in.U8();
    if (how % 3 == 0)
        value = FromBits(Bits(value) + 1);
    else if (how % 3 == 1)
        value = FromBits(Bits(value) - 1);
    else
        value = static_cast<float>(value * (1.0 + (static_cast<double>(how) - 128.0) * 1e-5));
}

float& Field(Day& d, BarRecord& bar) {
    switch (d.in.U8() % 3) {
    case 0:
        return bar.high;
    case 1:
        return bar.low;
    default:
        return bar.close;
    }
}

std::int32_t Index(Day& d, std::int32_t count, bool recent) {
    const std::int32_t back = d.in.U16() % count;
    return recent ? count - 1 - back % std::min(count, 64) : back;
}

void NewSecurity(Day& d) {
    std::vector<BarRecord> bars;
    Append(d, bars, 1 + d.in.U16() % 3000);
    if (!d.securities.empty()) {
        const std::vector<BarRecord>& other = d.securities[d.in.U8() % d.securities.size()];
        const std::uint8_t share = d.in.U8();
        std::size_t shared = 0;
        switch (share % 4) {
        case 0:  // a security of its own
            break;
        case 1:  // bar 0 shared
            shared = 1;
            break;
        case 2:  // fill bars, several views of one instrument
            shared = static_cast<std::size_t>(share / 4 % 40);
            break;
        default:  // a copy, the last bar different
            bars = other;
            if (!bars.empty()) bars.back().close = FromBits(Bits(bars.back().close) ^ 4u);
            break;
        }
        shared = std::min({shared, bars.size(), other.size()});
        std::copy(other.begin(), other.begin() + static_cast<std::ptrdiff_t>(shared), bars.begin());
    }
    if (bars.empty()) bars.push_back(MakeBar(101, 99, 100));
    if (static_cast<int>(d.securities.size()) < kMaxSecurities)
        d.securities.push_back(std::move(bars));
    else
        d.securities[d.in.U8() % kMaxSecurities] = std::move(bars);
}

void Operate(Day& d, std::uint8_t op) {
    std::vector<BarRecord>& bars = d.securities[op / 16 % d.securities.size()];
    const auto count = static_cast<std::int32_t>(bars.size());
    switch (op % 16) {
    case 0:
        d.lastOperation = "pass";
        break;
    case 1:
    case 2:
        d.lastOperation = "tick";
        Nudge(d, bars.back().close);
        break;
    case 3:
        d.lastOperation = "append";
        Append(d, bars, 1 + (d.in.U8() < 128 ? 0 : d.in.U16() % 4096));
        break;
    case 4:
        d.lastOperation = "edit";
        Nudge(d, Field(d, bars[static_cast<std::size_t>(Index(d, count, d.in.U8() < 128))]));
        break;
    case 5:
        d.lastOperation = "special value";
        Field(d, bars[static_cast<std::size_t>(Index(d, count, d.in.U8() < 160))]) = SpecialFloat(d.in.U8());
        break;
    case 6:
        d.lastOperation = "shrink";
        bars.resize(static_cast<std::size_t>(count - d.in.U16() % count));
        break;
    case 7:
    case 8:
        d.lastOperation = "new security";
        NewSecurity(d);
        PassAndCheck(d, d.securities.back(), static_cast<std::int32_t>(d.securities.back().size()));
        return;
    case 9: {
        d.lastOperation = "level";
        KernelLevel held;
        if (!HeldKernelLevel(held)) SetKernelLevel(static_cast<KernelLevel>(d.in.U8() % 4));
        break;
    }
    case 10: {
        d.lastOperation = "no bars";
        static constexpr std::int32_t kCounts[] = {0, -1, -7, INT32_MIN};
        PassAndCheck(d, bars, kCounts[d.in.U8() % 4]);
        return;
    }
    case 11:
        d.lastOperation = "failing growth";
        FailingGrowth(d, bars, d.in.U8() % (kStoreBlocks + 2));
        return;
    case 12:
        d.lastOperation = "literal pass writes the store";
        EnginePassLiteral(ModuleStore(), bars.data(), count);
        d.computedCount = count;
        CheckAccessors(d, count, &ModuleStore());
        return;
    case 13:
        d.lastOperation = "detach and attach";
        OnProcessDetach();
        OnProcessAttach();
        d.computedCount = 0;
        CheckAccessors(d, count, nullptr);
        return;
    default:
        d.lastOperation = "every chart in turn";
        for (const std::vector<BarRecord>& chart : d.securities)
            PassAndCheck(d, chart, static_cast<std::int32_t>(chart.size()));
        return;
    }
    PassAndCheck(d, bars, static_cast<std::int32_t>(bars.size()));
}

}  // namespace
}  // namespace rarere::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rarere;
    using namespace rarere::fuzz;
    ResetStore(ModuleStore());
    ReleaseParked(ModuleParkedStores());
    SetHeaps(nullptr);
    Day d{ByteReader{data, size, 0}, paths::UnitDraws{0}, {}};
    const std::uint8_t budget = d.in.U8() % 8;
    ModuleParkedStores().budget = budget == 0 ? kParkedBytesLimit : std::uint64_t{budget} << 18;
    d.draws.state = d.in.U16();
    KernelLevel held;
    SetKernelLevel(HeldKernelLevel(held) ? held : SupportedKernelLevel());
    NewSecurity(d);
    PassAndCheck(d, d.securities[0], static_cast<std::int32_t>(d.securities[0].size()));
    for (d.operation = 0; d.operation < kMaxOperations && !d.in.Empty(); ++d.operation) Operate(d, d.in.U8());
    ModuleParkedStores().budget = kParkedBytesLimit;
    return 0;
}

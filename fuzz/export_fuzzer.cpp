// libFuzzer target: decodes its bytes into a sequence of calls to the
// seventeen exports, each with a hostile record (see host_call.h), and
// checks, beyond what AddressSanitizer and UndefinedBehaviorSanitizer catch:
//   - the return value is the one the export must give for these arguments;
//   - no element of the result outside those the export may write changes,
//     guard elements before and after the buffer included, and a refusal
//     changes nothing; bars, arguments and the record stay as they were;
//   - a second call writes the same bits, and the values match the
//     element-by-element reference routines (NaNs compare as NaN there);
//   - after an engine pass every accessor delivers exactly computedCount
//     elements, the bits of the store, and a repeated pass gives the same bits;
//   - a pass whose store cannot grow leaves an empty store behind, and a
//     pass that grows no store never fails;
//   - passes that go on from the store's saved carries (repeated bars, a
//     shorter pass, a tick on the last bar) give the reference pass's bits.
// The module-wide store and the parked stores of other securities outlive
// a single input, so each input starts with all of them empty and the
// fuzzer keeps its own model of computedCount.
//
// Input: a sequence of operations, each an operation byte followed by the
// call of host_call.h. Operation byte % 18: 0-16 the exports in the order of
// the export table (host/exports_table.h); 17 an engine pass whose store
// growth fails at the array given by one more byte. Operation byte / 18 % 4
// picks the kernel level for the operation: the widest this processor has,
// scalar (one bar at a time), SSE2 or AVX2 (capped at the processor's);
// RARERE_FUZZ_LEVEL holds every operation at one level instead
// (fuzz_level.h). An engine pass (5) first reads
// a flags byte: bit 0 repeats the pass and compares, bit 1 runs a shorter
// pass over the same bars in between, bit 2 ticks the last close by one bit
// and back, a pass after each.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "averages/close_average_literal.h"
#include "byte_reader.h"
#include "engine/engine_pass.h"
#include "forecast/forecast_literal.h"
#include "host/exports.h"
#include "engine/store.h"
#include "failing_heap.h"
#include "fuzz_level.h"
#include "host_call.h"
#include "return_values.h"
#include "simd/cpu_level.h"

namespace rarere::fuzz {
namespace {

struct Export {
    const char* name;
    std::int32_t (*call)(const CallRecord*);
    int index;  // its ExportIndex
    ExportKind kind;
    SeriesId series;  // the series an accessor copies
};

const Export kExports[] = {
#define RARERE_FUZZ_EXPORT(exportName, kind) {#exportName, exportName, k##exportName, ExportKind::kind, HS},
#define RARERE_FUZZ_ACCESSOR(exportName, seriesName, firstValid) \
    {#exportName, exportName, k##exportName, ExportKind::kAccessor, seriesName},
    RARERE_EXPORT_TABLE(RARERE_FUZZ_EXPORT, RARERE_FUZZ_ACCESSOR)
#undef RARERE_FUZZ_EXPORT
#undef RARERE_FUZZ_ACCESSOR
};
constexpr int kEngineExport = kFORZQ2;
constexpr int kFailingPassOp = kExportCount;
constexpr int kOperationCount = kExportCount + 1;
constexpr int kMaxOperations = 48;

// What the fuzzer believes the module-wide store holds.
struct Model {
    std::int32_t computedCount = 0;
    std::vector<float> delivered[kDeliveredSeriesCount];  // from the reference pass
};

using oracle::CountOf;
using oracle::Expected;

[[noreturn]] void Fail(const char* what, const Export& e, const HostCall& call, std::int64_t index = -1,
                       std::uint32_t got = 0, std::uint32_t want = 0) {
    auto arg = [](const ExactArray<float>& a) {
        std::uint32_t bits = 0;
        if (a.present && a.count > 0) std::memcpy(&bits, a.data, sizeof bits);
        return bits;
    };
    std::fprintf(stderr,
                 "rarere fuzz: %s: %s barCount=%" PRId32 " arg1Start=%" PRId32 " arg1=%s(%" PRId64
                 " elements, [0]=0x%08" PRIx32 ") arg2=%s(0x%08" PRIx32 ") arg3=%s(0x%08" PRIx32
                 ") guarded=%d",
                 e.name, what, call.count, call.arg1Start, call.arg1.present ? "present" : "absent",
                 call.arg1.count, arg(call.arg1), call.arg2.present ? "present" : "absent", arg(call.arg2),
                 call.arg3.present ? "present" : "absent", arg(call.arg3), call.result.guard != 0 ? 1 : 0);
    if (index != -1 || got != want)
        std::fprintf(stderr, " index=%" PRId64 " got=0x%08" PRIx32 " want=0x%08" PRIx32, index, got, want);
    std::fprintf(stderr, "\n");
    std::abort();
}

std::uint32_t BitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Fast and element-by-element paths must agree to the bit; NaNs only as NaN,
// since which payload survives an operation on two NaNs is not fixed.
// RARERE_FUZZ_STRICT_NAN=1 compares NaNs bit for bit too.
bool SameValue(std::uint32_t a, std::uint32_t b) {
    static const bool strict = std::getenv("RARERE_FUZZ_STRICT_NAN") != nullptr;
    auto isNan = [](std::uint32_t bits) { return (bits & 0x7fffffffu) > 0x7f800000u; };
    return a == b || (!strict && isNan(a) && isNan(b));
}

Expected Expect(const Export& e, const HostCall& call, const Model& model) {
    return oracle::Expect(
        e.index, {call.count, call.arg1Start, call.arg1.Pointer(), call.arg2.Pointer(), call.arg3.Pointer()},
        model.computedCount);
}

// RARERE_FUZZ_TRACE=1 in the environment prints every call: handy when
// reading a reproducer or checking what a seed decodes to.
bool Tracing() {
    static const bool tracing = std::getenv("RARERE_FUZZ_TRACE") != nullptr;
    return tracing;
}

// Calls the export with the result filled with variant `fill`, and checks
// the return value and everything the call must leave alone.
std::int32_t CallChecked(const Export& e, HostCall& call, const Expected& expected, int fill) {
    call.result.Fill(fill);
    const std::int32_t value = e.call(call.Record());
    if (Tracing() && fill == 0)
        std::fprintf(
            stderr, "%s barCount=%" PRId32 " arg1Start=%" PRId32 " arg1=%s arg2=%s arg3=%s -> %" PRId32 "\n",
            e.name, call.count, call.arg1Start, call.arg1.present ? "present" : "absent",
            call.arg2.present ? "present" : "absent", call.arg3.present ? "present" : "absent", value);
    if (value != expected.value)
        Fail("unexpected return value", e, call, -1, static_cast<std::uint32_t>(value),
             static_cast<std::uint32_t>(expected.value));
    const ResultBuffer& r = call.result;
    for (std::int64_t i = -r.guard; i < r.count + r.guard; ++i) {
        if (i >= expected.from && i < expected.to) continue;
        if (r.Bits(i) != FillBits(i, fill))
            Fail("wrote an element it may not", e, call, i, r.Bits(i), FillBits(i, fill));
    }
    if (!call.InputsUnchanged()) Fail("changed the record, the bars or an argument", e, call);
    return value;
}

// Two calls with different fills: the elements the export may write must be
// written, and with the same bits both times. Returns those bits.
std::vector<std::uint32_t> WrittenTwice(const Export& e, HostCall& call, const Expected& expected) {
    CallChecked(e, call, expected, 0);
    std::vector<std::uint32_t> first;
    for (std::int64_t i = expected.from; i < expected.to; ++i) first.push_back(call.result.Bits(i));
    CallChecked(e, call, expected, 1);
    for (std::int64_t i = expected.from; i < expected.to; ++i)
        if (call.result.Bits(i) != first[static_cast<std::size_t>(i - expected.from)])
            Fail("left an element unwritten or wrote other bits the second time", e, call, i,
                 call.result.Bits(i), first[static_cast<std::size_t>(i - expected.from)]);
    return first;
}

void RunClassic(const Export& e, HostCall& call, const Model& model) {
    const Expected expected = Expect(e, call, model);
    const std::vector<std::uint32_t> written = WrittenTwice(e, call, expected);
    if (written.empty()) return;

    const std::int32_t first = expected.value;
    std::vector<float> reference(static_cast<std::size_t>(call.result.count));
    if (e.kind == ExportKind::kForecast) {
        const std::int32_t length = CountOf(call.arg2.data[0]);
        if (call.arg1Start < 0)
            ForecastConstantLiteral(call.arg1.data[0], call.count, first, length, reference.data());
        else
            ForecastLiteral(call.arg1.data, call.count, first, length, reference.data());
    } else {
        const std::int32_t period = CountOf(e.index == kMYMACLOSE ? call.arg1.data[0] : call.arg2.data[0]);
        CloseAverageLiteral(call.bars.data, call.count, first, period, reference.data());
    }
    for (std::int64_t i = expected.from; i < expected.to; ++i) {
        const std::uint32_t want = BitsOf(reference[static_cast<std::size_t>(i)]);
        const std::uint32_t got = written[static_cast<std::size_t>(i - expected.from)];
        if (!SameValue(got, want))
            Fail("differs from the element-by-element reference", e, call, i, got, want);
    }
}

void CheckStoreInvariants(const Export& e, const HostCall& call, const Model& model) {
    const SeriesStore& store = ModuleStore();
    bool any = false, all = true;
    for (const float* array : store.series) {
        any = any || array != nullptr;
        all = all && array != nullptr;
    }
    any = any || store.savedCarries != nullptr;
    all = all && store.savedCarries != nullptr;
    if (store.savedCount < 0 || store.savedCount > store.savedSlots) Fail("saved carries overflow", e, call);
    if (store.capacity < 0 || (store.capacity == 0 && any) || (store.capacity > 0 && !all))
        Fail("store arrays and capacity disagree", e, call);
    if (store.computedCount > store.capacity) Fail("computedCount exceeds the capacity", e, call);
    if (store.computedCount != model.computedCount)
        Fail("computedCount is not the last pass's bar count", e, call, -1,
             static_cast<std::uint32_t>(store.computedCount),
             static_cast<std::uint32_t>(model.computedCount));
}

void RunAccessor(const Export& e, HostCall& call, const Model& model) {
    const Expected expected = Expect(e, call, model);
    const std::vector<std::uint32_t> written = WrittenTwice(e, call, expected);
    if (written.empty()) return;
    const float* stored = ModuleStore().series[e.series];
    const std::vector<float>& reference = model.delivered[e.series];
    for (std::int64_t i = 0; i < expected.to; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (written[k] != BitsOf(stored[i]))
            Fail("not a bit-for-bit copy of the store", e, call, i, written[k], BitsOf(stored[i]));
        if (!SameValue(written[k], BitsOf(reference[k])))
            Fail("delivered a value the reference pass did not compute", e, call, i, written[k],
                 BitsOf(reference[k]));
    }
}

// Every accessor after a pass, with a result of exactly computedCount elements.
void DeliverAll(HostCall& call, const Model& model) {
    for (int k = kFirstAccessor; k < kExportCount; ++k) RunAccessor(kExports[k], call, model);
}

// The reference pass on a private store, and what the module's store must
// now hold for the bars of `call`.
void RecordPass(const Export& e, const HostCall& call, Model& model) {
    static SeriesStore reference{};
    if (!EnginePassLiteral(reference, call.bars.data, call.count))
        Fail("reference pass could not grow", e, call);
    model.computedCount = call.count;
    const std::int32_t n = call.count < 0 ? 0 : call.count;
    for (int id = 0; id < kDeliveredSeriesCount; ++id)
        model.delivered[id].assign(reference.series[id] == nullptr ? nullptr : reference.series[id],
                                   reference.series[id] == nullptr ? nullptr : reference.series[id] + n);
    CheckStoreInvariants(e, call, model);
    const SeriesStore& store = ModuleStore();
    for (int id = 0; id < kDeliveredSeriesCount; ++id)
        for (std::int32_t i = 0; i < n; ++i)
            if (!SameValue(BitsOf(store.series[id][i]),
                           BitsOf(model.delivered[id][static_cast<std::size_t>(i)])))
                Fail("store differs from the reference pass", e, call, std::int64_t{id} * 100000 + i,
                     BitsOf(store.series[id][i]), BitsOf(model.delivered[id][static_cast<std::size_t>(i)]));
    // Never computed, so still the zero of the last growth.
    for (SeriesId id : {S1, UPP, UDD})
        for (std::int32_t i = 0; i < n && i < 2; ++i)
            if (BitsOf(store.series[id][i]) != 0u) Fail("S1, UPP or UDD not 0.0 at index 0 or 1", e, call, i);
}

std::vector<std::uint32_t> DeliveredBits(std::int32_t count) {
    std::vector<std::uint32_t> bits;
    const SeriesStore& store = ModuleStore();
    for (int id = 0; id < kDeliveredSeriesCount; ++id)
        for (std::int32_t i = 0; i < count; ++i) bits.push_back(BitsOf(store.series[id][i]));
    return bits;
}

void RunEngine(HostCall& call, std::uint8_t flags, Model& model) {
    const Export& e = kExports[kEngineExport];
    const Expected nothing{-1};
    CallChecked(e, call, nothing, 0);
    RecordPass(e, call, model);
    if ((flags & 1) != 0) {
        const std::vector<std::uint32_t> before = DeliveredBits(call.count);
        if ((flags & 2) != 0) {
            // A shorter pass over the same bars overwrites part of the store.
            CallRecord* record = call.record.data;
            record->barCount = call.count / 2;
            FORZQ2(record);
            record->barCount = call.count;
            call.Seal();
        }
        CallChecked(e, call, nothing, 1);
        if (DeliveredBits(call.count) != before)
            Fail("a second pass over the same bars gave other bits", e, call);
    }
    if ((flags & 4) != 0 && call.count > 0 && call.bars.count >= call.count) {
        for (int round = 0; round < 2; ++round) {
            float& close = call.bars.data[call.count - 1].close;
            std::uint32_t bits = BitsOf(close) ^ 1u;
            std::memcpy(&close, &bits, sizeof bits);
            call.Seal();
            CallChecked(e, call, nothing, round);
            RecordPass(e, call, model);
        }
    }
    DeliverAll(call, model);
}

// A growth takes kStoreBlocks blocks, so one that starts fails: the pass
// either takes none and works, or fails and leaves the store empty.
void RunFailingPass(HostCall& call, std::uint8_t failAt, Model& model) {
    const Export& e = kExports[kEngineExport];
    const SeriesStore& store = ModuleStore();
    const int untilFailure = failAt % kStoreBlocks;
    allocationsUntilFailure = untilFailure;
    SetHeaps(&kFailingHeap);
    CallChecked(e, call, Expected{-1}, 0);
    SetHeaps(nullptr);
    const bool grew = allocationsUntilFailure != untilFailure;
    if (!grew) {
        RecordPass(e, call, model);
    } else {
        model.computedCount = 0;
        for (std::vector<float>& series : model.delivered) series.clear();
        CheckStoreInvariants(e, call, model);
        if (store.capacity != 0) Fail("failed growth left arrays behind", e, call);
    }
    DeliverAll(call, model);
}

}  // namespace
}  // namespace rarere::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rarere::fuzz;
    rarere::SeriesStore& store = rarere::ModuleStore();
    rarere::ResetStore(store);
    rarere::ReleaseParked(rarere::ModuleParkedStores());
    store.heap = nullptr;
    Model model;
    ByteReader in{data, size, 0};
    for (int op = 0; op < kMaxOperations && !in.Empty(); ++op) {
        const std::uint8_t operationByte = in.U8();
        const int operation = operationByte % kOperationCount;
        static const rarere::KernelLevel kLevels[] = {rarere::SupportedKernelLevel(),
                                                      rarere::KernelLevel::Scalar, rarere::KernelLevel::Sse2,
                                                      rarere::KernelLevel::Avx2};
        rarere::KernelLevel held;
        rarere::SetKernelLevel(HeldKernelLevel(held) ? held : kLevels[operationByte / kOperationCount % 4]);
        const std::uint8_t extra = operation == kEngineExport || operation == kFailingPassOp ? in.U8() : 0;
        HostCall call;
        DecodeCall(in, model.computedCount, call);
        if (operation == kFailingPassOp) {
            RunFailingPass(call, extra, model);
        } else if (operation == kEngineExport) {
            RunEngine(call, extra, model);
        } else {
            const Export& e = kExports[operation];
            if (e.kind == rarere::ExportKind::kAccessor)
                RunAccessor(e, call, model);
            else
                RunClassic(e, call, model);
            CheckStoreInvariants(e, call, model);
        }
    }
    return 0;
}

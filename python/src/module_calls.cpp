// The extension's only door into the module: every module header it uses is
// included here.
#include "module_calls.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bar_checks.h"
#include "first_valid.h"
#include "memory_block.h"
#include "engine/engine_pass.h"
#include "engine/many_securities.h"
#include "host/call_record.h"
#include "host/exports.h"
#include "host/heap.h"
#include "engine/store.h"

namespace rarere::python {

const char* const kEngineSeriesNames[kEngineSeriesCount] = {
#define RARERE_PY_NAME(exportName, series, firstValid) #series,
    RARERE_ACCESSOR_LIST(RARERE_PY_NAME)
#undef RARERE_PY_NAME
};

static_assert(kEngineSeriesCount == kDeliveredSeriesCount && python::kExportCount == rarere::kExportCount);

const std::int32_t kEngineFirstValid[kEngineSeriesCount] = {
#define RARERE_PY_FIRST(exportName, series, firstValid) firstValid,
    RARERE_ACCESSOR_LIST(RARERE_PY_FIRST)
#undef RARERE_PY_FIRST
};

ExportArgumentsView ExportArgumentsOf(int which) {
    const ExportArguments& a = kExportArguments[which];
    ExportArgumentsView view{a.name, a.count, {}};
    for (int r = 0; r < a.count; ++r) {
        const ArgumentKind kind = a.row[r].kind;
        const char* kindName = kind == ArgumentKind::kNumber   ? "number"
                               : kind == ArgumentKind::kSeries ? "series"
                               : kind == ArgumentKind::kEither ? "either"
                                                               : "none";
        view.row[r] = {a.row[r].argument, a.row[r].role, kindName, a.row[r].least};
    }
    return view;
}

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Memory for one call: up to kKeptBytes it is a buffer that the calling
// thread keeps for its next call, which spares the page faults of fresh
// memory (a large share of a pass over tens of thousands of bars); beyond
// that the call's own, freed when it ends, so that no thread holds more than
// kKeptBytes between calls.
constexpr std::size_t kKeptBytes = std::size_t{4} << 20;

class CallMemory {
public:
    explicit CallMemory(std::size_t bytes) {
        thread_local std::unique_ptr<std::byte[]> kept;
        if (bytes > kKeptBytes) {
            owned_ = MemoryBlock(bytes, MemoryBlock::kAnyBytes);
            data_ = static_cast<std::byte*>(owned_.data());
            return;
        }
        if (!kept) kept.reset(new std::byte[kKeptBytes]);
        data_ = kept.get();
    }
    std::byte* data() const { return data_; }

private:
    MemoryBlock owned_;
    std::byte* data_ = nullptr;
};

template <class Price>
void PutBar(BarRecord* out, Price high, Price low, Price close) {
    *out = BarRecord{};
    out->high = static_cast<float>(high);
    out->low = static_cast<float>(low);
    out->close = static_cast<float>(close);
}

// Only high, low and close are read from a bar; the other bytes are 0, and
// each record goes out as two whole 16-byte halves (`out` is 16-byte
// aligned: operator new's alignment, or a mapping). Records beyond the
// kept buffer outgrow the caches, so they are written with streaming
// stores, which spares reading each line before writing it; the pass reads
// them from memory either way. Those that fit stay in the caches for the pass.
template <bool kStream, class Price>
void WriteBars(const Price* high, const Price* low, const Price* close, std::int32_t count, BarRecord* out) {
    for (std::int32_t i = 0; i < count; ++i) {
#if defined(__SSE2__)
        static_assert(sizeof(BarRecord) == 32 && offsetof(BarRecord, high) == 8 &&
                      offsetof(BarRecord, close) == 16);
        auto* halves = reinterpret_cast<__m128i*>(out + i);
        const __m128i head = _mm_castps_si128(
            _mm_setr_ps(0.0f, 0.0f, static_cast<float>(high[i]), static_cast<float>(low[i])));
        const __m128i tail = _mm_castps_si128(_mm_setr_ps(static_cast<float>(close[i]), 0.0f, 0.0f, 0.0f));
        if constexpr (kStream) {
            _mm_stream_si128(halves, head);
            _mm_stream_si128(halves + 1, tail);
        } else {
            _mm_store_si128(halves, head);
            _mm_store_si128(halves + 1, tail);
        }
#else
        PutBar(out + i, high[i], low[i], close[i]);
#endif
    }
}

// Writes the records of all `count` bars as WriteBars does, four at a time,
// and tells whether any bar needs CheckBars' closer look.
template <bool kStream, class Price>
bool WriteBarsToCheck(const Price* high, const Price* low, const Price* close, std::int32_t count,
                      BarRecord* out) {
    std::int32_t i = 0;
    bool look = false;
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    __m128 flags = zero;
    for (; i + 4 <= count; i += 4) {
        const __m128 h = Load4(high + i), l = Load4(low + i), c = Load4(close + i);
        flags = _mm_or_ps(flags, LookCloser(h, l, c));
        const __m128 pairs = _mm_unpacklo_ps(h, l), laterPairs = _mm_unpackhi_ps(h, l);
        const __m128 heads[4] = {_mm_movelh_ps(zero, pairs), _mm_movehl_ps(pairs, zero),
                                 _mm_movelh_ps(zero, laterPairs), _mm_movehl_ps(laterPairs, zero)};
        const __m128 tails[4] = {_mm_move_ss(zero, c), _mm_move_ss(zero, _mm_shuffle_ps(c, c, 1)),
                                 _mm_move_ss(zero, _mm_shuffle_ps(c, c, 2)),
                                 _mm_move_ss(zero, _mm_shuffle_ps(c, c, 3))};
        auto* halves = reinterpret_cast<__m128i*>(out + i);
        for (int k = 0; k < 4; ++k) {
            if constexpr (kStream) {
                _mm_stream_si128(halves + 2 * k, _mm_castps_si128(heads[k]));
                _mm_stream_si128(halves + 2 * k + 1, _mm_castps_si128(tails[k]));
            } else {
                _mm_store_si128(halves + 2 * k, _mm_castps_si128(heads[k]));
                _mm_store_si128(halves + 2 * k + 1, _mm_castps_si128(tails[k]));
            }
        }
    }
    look = _mm_movemask_ps(flags) != 0;
#endif
    WriteBars<kStream>(high + i, low + i, close + i, count - i, out + i);
#if defined(__SSE2__)
    if constexpr (kStream) _mm_sfence();
#endif
    for (; i < count; ++i)
        look |=
            LookCloser(static_cast<float>(high[i]), static_cast<float>(low[i]), static_cast<float>(close[i]));
    return look;
}

// The store's arrays, handed out in store order from memory laid out before
// the pass: the delivered series straight into the caller's rows, the
// others from the call's memory. The heap seam has no context argument, so
// the pass's thread names its arrays here.
struct PassArrays {
    float* array[kSeriesCount];
    std::int32_t next = 0;
    std::size_t bytes = 0;
    unsigned char* carries = nullptr;  // the block of saved carries, taken last
    std::size_t carryBytes = 0;
};
thread_local PassArrays* tPassArrays = nullptr;

void* HandOutArray(std::size_t bytes) {
    PassArrays* arrays = tPassArrays;
    if (arrays == nullptr) return nullptr;
    if (arrays->next == kSeriesCount && bytes == arrays->carryBytes) {
        ++arrays->next;
        return arrays->carries;
    }
    if (arrays->next >= kSeriesCount || bytes != arrays->bytes) return nullptr;
    return arrays->array[arrays->next++];
}
void KeepArray(void*) {}  // the memory is the caller's and the call's
constexpr HeapSeam kPassHeap{HandOutArray, KeepArray};

// A store whose arrays are the given ones, for one pass on this thread.
class LaidOutStore {
public:
    explicit LaidOutStore(PassArrays& arrays) {
        store_.heap = &kPassHeap;
        tPassArrays = &arrays;
    }
    ~LaidOutStore() {
        ReleaseSeries(store_);
        tPassArrays = nullptr;
    }
    SeriesStore& store() { return store_; }

private:
    SeriesStore store_{};
};

constexpr std::int32_t kInternalSeries = kSeriesCount - kDeliveredSeriesCount;

// Bytes of the saved carries a store of `capacity` elements takes beside its arrays.
std::size_t CarryBytes(std::int32_t capacity) { return static_cast<std::size_t>(SavedCarryBytes(capacity)); }

// The call's memory for the store's other arrays and its saved carries, after the bars.
std::size_t ScratchBytes(std::size_t n) {
    const std::size_t arrays = (n * sizeof(float) * kInternalSeries + 63) / 64 * 64;
    return arrays + CarryBytes(static_cast<std::int32_t>(n));
}

std::int32_t RowOf(int id) {
    for (int k = 0; k < kEngineSeriesCount; ++k)
        if (kAccessorSeries[k] == id) return k;
    return -1;
}

}  // namespace

namespace {

// The pass over `ran` bars into the delivered rows at `delivered` (`stride`
// floats apart, in accessor order) and the other arrays and the saved
// carries at `scratch`, laid out for `room` >= `ran` bars.
PassArrays ArraysFor(std::int32_t ran, float* delivered, std::size_t stride, float* scratch,
                     std::size_t room) {
    PassArrays arrays;
    arrays.bytes = static_cast<std::size_t>(ran) * sizeof(float);
    arrays.carries =
        reinterpret_cast<unsigned char*>(scratch) + (room * sizeof(float) * kInternalSeries + 63) / 64 * 64;
    arrays.carryBytes = CarryBytes(ran);
    for (int id = 0; id < kSeriesCount; ++id) {
        const std::int32_t row = RowOf(id);
        arrays.array[id] = row >= 0 ? delivered + static_cast<std::size_t>(row) * stride
                                    : scratch + static_cast<std::size_t>(ran) * (id - kDeliveredSeriesCount);
    }
    return arrays;
}

void PassInto(const BarRecord* bars, std::int32_t ran, float* delivered, std::size_t stride, float* scratch,
              std::size_t room) {
    PassArrays arrays = ArraysFor(ran, delivered, stride, scratch, room);
    LaidOutStore own(arrays);
    if (!EnginePass(own.store(), bars, ran)) throw std::bad_alloc();
    MarkFirstValid(own.store(), ran);
}

}  // namespace

template <class Price>
bool RunEngine(const Price* high, const Price* low, const Price* close, std::int32_t count, bool skipMissing,
               float* block, BarChecks& checks) {
    checks = BarChecks{};
    if (count == 0) return true;
    const std::size_t n = static_cast<std::size_t>(count);
    // The bars, then the store's arrays that are not delivered.
    const std::size_t barBytes = n * sizeof(BarRecord);
    CallMemory memory(barBytes + ScratchBytes(n));
    auto* bars = reinterpret_cast<BarRecord*>(memory.data());
    auto* scratch = reinterpret_cast<float*>(memory.data() + barBytes);
    constexpr std::int32_t kStreamFrom = static_cast<std::int32_t>(kKeptBytes / sizeof(BarRecord));
    const bool look = count >= kStreamFrom ? WriteBarsToCheck<true>(high, low, close, count, bars)
                                           : WriteBarsToCheck<false>(high, low, close, count, bars);
    if (look) checks = CheckBars(high, low, close, count);
    if (checks.firstPartial >= 0) return false;
    if (!skipMissing || checks.count[kSkippedRow] == 0) {
        PassInto(bars, count, block, n, scratch, n);
        return true;
    }
    // The rows with prices move up over those without, and the series of the
    // bars that ran are spread out over the rows, NaN on the others.
    std::int32_t ran = 0;
    for (std::int32_t i = 0; i < count; ++i)
        if (!(Missing(high[i]) && Missing(low[i]) && Missing(close[i]))) bars[ran++] = bars[i];
    const std::size_t ranFloats = static_cast<std::size_t>(ran);
    MemoryBlock compact(kEngineSeriesCount * ranFloats * sizeof(float), MemoryBlock::kAnyBytes);
    auto* ranSeries = static_cast<float*>(compact.data());
    PassInto(bars, ran, ranSeries, ranFloats, scratch, n);
    for (int k = 0; k < kEngineSeriesCount; ++k) {
        const float* from = ranSeries + static_cast<std::size_t>(k) * ranFloats;
        float* to = block + static_cast<std::size_t>(k) * n;
        for (std::int32_t i = 0, j = 0; i < count; ++i)
            to[i] = Missing(high[i]) && Missing(low[i]) && Missing(close[i]) ? kNaN : from[j++];
    }
    return true;
}

std::int32_t RunForecast(const float* series, std::int32_t count, std::int32_t start, float period,
                         float* result) {
    CallRecord record{};
    record.barCount = count;
    record.result = result;
    record.arg1 = series;
    record.arg1Start = start;
    record.arg2 = &period;
    return FORCAST(&record);
}

namespace {

// One of the close averages over `count` closes from the first averaged bar
// `first` on: each result is the mean of the `period` closes ending at its
// bar, so the results go out a stretch at a time, each from the records of
// its own bars and the period - 1 before them. The export runs on every
// stretch as on a chart of those bars alone (its window valid from the
// stretch's first bar), and no call holds more records than
// 2 x max(period, kStretch).
template <class Export>
void AveragesInStretches(const float* close, std::int32_t count, std::int32_t first, std::int32_t period,
                         float* result, Export&& runExport) {
    constexpr std::int32_t kStretch = 16384;
    const std::int32_t stretch = std::max(kStretch, period);
    const std::size_t most = static_cast<std::size_t>(stretch) + static_cast<std::size_t>(period) - 1;
    CallMemory memory(std::min<std::size_t>(most, static_cast<std::size_t>(count)) * sizeof(BarRecord));
    auto* bars = reinterpret_cast<BarRecord*>(memory.data());
    for (std::int32_t begin = first; begin < count;) {
        const std::int32_t end = count - begin > stretch ? begin + stretch : count;
        const std::int32_t from = begin - (period - 1);
        const std::int32_t barCount = end - from;
        for (std::int32_t i = 0; i < barCount; ++i) PutBar(bars + i, 0.0f, 0.0f, close[from + i]);
        CallRecord record{};
        record.barCount = barCount;
        record.bars = bars;
        record.result = result + from;
        record.arg1Start = -1;
        runExport(record);
        begin = end;
    }
}

// Runs `average(closes, count, result)` on the closes that are not NaN and
// spreads its results out over the positions they came from, NaN at the
// others; `average` returns the export's return value.
template <class Price, class Average>
std::int32_t OnClosesWithValues(const Price* close, std::int32_t count, float* result, Average&& average) {
    std::int32_t ran = 0;
    for (std::int32_t i = 0; i < count; ++i) ran += !Missing(close[i]);
    std::unique_ptr<float[]> values(new float[static_cast<std::size_t>(ran) * 2 + 1]);
    float* compact = values.get();
    float* compactResult = compact + ran;
    for (std::int32_t i = 0, j = 0; i < count; ++i)
        if (!Missing(close[i])) compact[j++] = static_cast<float>(close[i]);
    std::fill(compactResult, compactResult + ran, kNaN);
    const std::int32_t first = average(compact, ran, compactResult);
    for (std::int32_t i = 0, j = 0; i < count; ++i) result[i] = Missing(close[i]) ? kNaN : compactResult[j++];
    return first;
}

template <class Price>
const float* AsFloats(const Price* close, std::int32_t count, std::unique_ptr<float[]>& converted) {
    if constexpr (std::is_same_v<Price, float>) {
        (void)count;
        (void)converted;
        return close;
    } else {
        converted.reset(new float[static_cast<std::size_t>(count) + 1]);
        for (std::int32_t i = 0; i < count; ++i) converted[i] = static_cast<float>(close[i]);
        return converted.get();
    }
}

std::int32_t CloseAverageOfFloats(const float* close, std::int32_t count, float period, float* result) {
    CallRecord probe{};
    probe.arg1Start = -1;
    probe.arg1 = &period;
    probe.result = result;
    const std::int32_t first = MYMACLOSE(&probe);  // no bars: only the arguments are checked
    if (first < 0) return first;
    AveragesInStretches(close, count, first, first + 1, result, [&](CallRecord& record) {
        record.arg1 = &period;
        MYMACLOSE(&record);
    });
    return first;
}

std::int32_t CloseAverageFromOfFloats(const float* close, std::int32_t count, std::int32_t start,
                                      float period, float* result) {
    // Argument 1 is a series whose values are never read: only where its
    // valid part starts.
    const float unreadSeries = 0.0f;
    CallRecord probe{};
    probe.arg1 = &unreadSeries;
    probe.arg1Start = start;
    probe.arg2 = &period;
    probe.result = result;
    const std::int32_t first = MYMAVAR(&probe);
    if (first < 0) return first;
    AveragesInStretches(close, count, first, first - start + 1, result, [&](CallRecord& record) {
        record.arg1 = &unreadSeries;
        record.arg1Start = 0;
        record.arg2 = &period;
        MYMAVAR(&record);
    });
    return first;
}

}  // namespace

template <class Price>
std::int32_t RunCloseAverage(const Price* close, std::int32_t count, float period, bool skipRows,
                             float* result) {
    auto average = [&](const float* values, std::int32_t n, float* out) {
        return CloseAverageOfFloats(values, n, period, out);
    };
    if (skipRows && std::any_of(close, close + count, [](Price v) { return Missing(v); }))
        return OnClosesWithValues(close, count, result, average);
    std::unique_ptr<float[]> converted;
    return average(AsFloats(close, count, converted), count, result);
}

template <class Price>
std::int32_t RunCloseAverageFrom(const Price* close, std::int32_t count, std::int32_t start, float period,
                                 bool skipRows, float* result) {
    if (skipRows && std::any_of(close, close + count, [](Price v) { return Missing(v); })) {
        // The valid part starts at the first close at or after `start` that runs.
        std::int32_t compactStart = 0;
        for (std::int32_t i = 0; i < start; ++i) compactStart += !Missing(close[i]);
        return OnClosesWithValues(close, count, result, [&](const float* values, std::int32_t n, float* out) {
            // No close from `start` on: nothing is averaged, only the arguments checked.
            if (compactStart >= n) return CloseAverageFromOfFloats(values, 0, 0, period, out);
            return CloseAverageFromOfFloats(values, n, compactStart, period, out);
        });
    }
    std::unique_ptr<float[]> converted;
    return CloseAverageFromOfFloats(AsFloats(close, count, converted), count, start, period, result);
}

std::int32_t CloseAverageLookback(float period) {
    CallRecord record{};
    record.arg1Start = -1;
    record.arg1 = &period;
    return MYMACLOSE_CALC_PREV(&record);
}

std::int32_t CloseAverageFromLookback(float period) {
    CallRecord record{};
    record.arg1Start = -1;
    record.arg2 = &period;
    return MYMAVAR_CALC_PREV(&record);
}

double TimeEnginePass(const float* high, const float* low, const float* close, std::int32_t count,
                      bool warm) {
    std::unique_ptr<BarRecord[]> bars(new BarRecord[static_cast<std::size_t>(count) + 1]);
    WriteBarsToCheck<false>(high, low, close, count, bars.get());
    SeriesStore store{};
    if (warm && !EnginePass(store, bars.get(), count)) throw std::bad_alloc();
    const auto begin = std::chrono::steady_clock::now();
    const bool ran = EnginePass(store, bars.get(), count);
    if (!warm) ReleaseSeries(store);
    const auto end = std::chrono::steady_clock::now();
    ReleaseSeries(store);
    if (!ran) throw std::bad_alloc();
    return std::chrono::duration<double>(end - begin).count();
}

template bool RunEngine(const float*, const float*, const float*, std::int32_t, bool, float*, BarChecks&);
template bool RunEngine(const double*, const double*, const double*, std::int32_t, bool, float*, BarChecks&);

namespace {

// A security's bars and the rest of its store's memory, from a 64-byte boundary.
std::size_t SecurityBytes(std::int32_t count) {
    const std::size_t n = static_cast<std::size_t>(count);
    return (n * sizeof(BarRecord) + ScratchBytes(n) + 63) / 64 * 64;
}

}  // namespace

std::size_t EngineManyBytes(const EngineInput* inputs, std::size_t count) {
    std::size_t bytes = 0;
    for (std::size_t k = 0; k < count; ++k) bytes += SecurityBytes(inputs[k].count);
    return bytes;
}

std::size_t EngineBatchEnd(const EngineInput* inputs, std::size_t from, std::size_t count,
                           std::size_t threads) {
    // No more than each thread's share, so that every thread has a batch. A
    // share smaller than the four lanes of AVX2 runs each pass on its own
    // thread, where a long security still has the stretches of its own pass.
    const std::size_t share = (count + threads - 1) / (threads > 0 ? threads : 1);
    const std::size_t most = share < 4 ? 1 : std::min(kEngineBatchSecurities, (share + 3) / 4 * 4);
    std::size_t end = from, bytes = 0;
    while (end < count && end - from < most &&
           (end == from || bytes + SecurityBytes(inputs[end].count) <= kEngineBatchBytes))
        bytes += SecurityBytes(inputs[end++].count);
    // Cut short by the memory: whole groups of eight, so that the lanes of a
    // batch end together.
    if (end < count && end - from < most && end - from > 8) end -= (end - from) % 8;
    return end;
}

void RunEngineMany(const EngineInput* inputs, std::size_t count, bool skipMissing, std::byte* memory) {
    std::vector<PassArrays> arrays(count);
    std::vector<SeriesStore> stores(count, SeriesStore{});
    std::vector<SecurityPass> passes;
    passes.reserve(count);
    // Every store's arrays are laid out and grown before the passes, so that
    // the heap seam hands each store its own.
    struct Release {
        std::vector<SeriesStore>& stores;
        ~Release() {
            for (SeriesStore& store : stores) ReleaseSeries(store);
            tPassArrays = nullptr;
        }
    } release{stores};
    for (std::size_t k = 0; k < count; ++k) {
        const EngineInput& in = inputs[k];
        BarChecks& checks = *in.checks;
        checks = BarChecks{};
        if (in.count == 0) continue;
        const std::size_t n = static_cast<std::size_t>(in.count);
        auto* bars = reinterpret_cast<BarRecord*>(memory);
        auto* scratch = reinterpret_cast<float*>(memory + n * sizeof(BarRecord));
        memory += SecurityBytes(in.count);
        const auto write = [&](auto price) {
            using Price = decltype(price);
            const auto* high = static_cast<const Price*>(in.high);
            const auto* low = static_cast<const Price*>(in.low);
            const auto* close = static_cast<const Price*>(in.close);
            if (WriteBarsToCheck<false>(high, low, close, in.count, bars))
                checks = CheckBars(high, low, close, in.count);
            // Rows left out move the series apart: that pass runs on its own.
            if (checks.firstPartial < 0 && skipMissing && checks.count[kSkippedRow] > 0)
                RunEngine(high, low, close, in.count, true, in.block, checks);
        };
        if (in.isDouble)
            write(0.0);
        else
            write(0.0f);
        if (checks.firstPartial >= 0 || (skipMissing && checks.count[kSkippedRow] > 0)) continue;
        arrays[k] = ArraysFor(in.count, in.block, n, scratch, n);
        stores[k].heap = &kPassHeap;
        tPassArrays = &arrays[k];
        if (!EnsureCapacity(stores[k], in.count)) throw std::bad_alloc();
        passes.push_back(SecurityPass{&stores[k], bars, in.count, false});
    }
    tPassArrays = nullptr;
    EnginePassMany(passes.data(), static_cast<std::int32_t>(passes.size()));
    for (const SecurityPass& pass : passes) {
        if (!pass.ran) throw std::bad_alloc();
        MarkFirstValid(*pass.store, pass.barCount);
    }
}
template std::int32_t RunCloseAverage(const float*, std::int32_t, float, bool, float*);
template std::int32_t RunCloseAverage(const double*, std::int32_t, float, bool, float*);
template std::int32_t RunCloseAverageFrom(const float*, std::int32_t, std::int32_t, float, bool, float*);
template std::int32_t RunCloseAverageFrom(const double*, std::int32_t, std::int32_t, float, bool, float*);

}  // namespace rarere::python

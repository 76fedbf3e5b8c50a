// The extension's only door into the module: every module header it uses is
// included here.
#include "module_calls.h"

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/engine_pass.h"
#include "host/call_record.h"
#include "host/exports.h"
#include "host/heap.h"
#include "host/series_store.h"

namespace rarere::python {

const char* const kEngineSeriesNames[kEngineSeriesCount] = {
#define RARERE_PY_NAME(exportName, series, firstValid) #series,
    RARERE_ACCESSOR_LIST(RARERE_PY_NAME)
#undef RARERE_PY_NAME
};

const std::int32_t kEngineFirstValid[kEngineSeriesCount] = {
#define RARERE_PY_FIRST(exportName, series, firstValid) firstValid,
    RARERE_ACCESSOR_LIST(RARERE_PY_FIRST)
#undef RARERE_PY_FIRST
};

namespace {

constexpr SeriesId kEngineIds[kEngineSeriesCount] = {
#define RARERE_PY_ID(exportName, series, firstValid) series,
    RARERE_ACCESSOR_LIST(RARERE_PY_ID)
#undef RARERE_PY_ID
};

// The store's arrays come from calloc, so that the delivered ones can be
// handed to the caller, who frees them with std::free.
void* AllocateZeroed(std::size_t bytes) { return std::calloc(1, bytes); }
void Release(void* block) { std::free(block); }
constexpr HeapSeam kCallerHeap{AllocateZeroed, Release};

// The bar records of one call. Up to kKeptBars bars they go into a buffer
// that the calling thread keeps for its next call: fresh memory costs a page
// fault for every 4 KB touched, a large share of building a million records.
constexpr std::int32_t kKeptBars = 1 << 21;

struct CallBars {
    BarRecord* bars;
    std::unique_ptr<BarRecord[]> owned;  // beyond kKeptBars: this call's own
};

CallBars BarsFor(std::int32_t count) {
    thread_local std::unique_ptr<BarRecord[]> kept;
    thread_local std::int32_t keptCount = 0;
    CallBars out{};
    if (count > kKeptBars) {
        out.owned.reset(new BarRecord[static_cast<std::size_t>(count)]);
        out.bars = out.owned.get();
    } else {
        if (count > keptCount) {
            kept.reset();
            keptCount = 0;
            kept.reset(new BarRecord[static_cast<std::size_t>(count)]);
            keptCount = count;
        }
        out.bars = kept.get();
    }
    return out;
}

// Only high, low and close are read from a bar; the other bytes are 0.
// Many bars' records outgrow the caches, so they go out in whole 16-byte
// halves with streaming stores, which spares reading each line before
// writing it; the pass reads them from memory either way.
template <class Price>
CallBars MakeBars(const Price* high, const Price* low, const Price* close, std::int32_t count) {
    CallBars call = BarsFor(count);
    BarRecord* out = call.bars;
#if defined(__SSE2__)
    constexpr std::int32_t kStreamFrom = 32768;
    if (count >= kStreamFrom && reinterpret_cast<std::uintptr_t>(out) % 16 == 0) {
        static_assert(sizeof(BarRecord) == 32 && offsetof(BarRecord, high) == 8 &&
                      offsetof(BarRecord, close) == 16);
        for (std::int32_t i = 0; i < count; ++i) {
            auto* halves = reinterpret_cast<__m128i*>(out + i);
            const __m128 head =
                _mm_setr_ps(0.0f, 0.0f, static_cast<float>(high[i]), static_cast<float>(low[i]));
            const __m128 tail = _mm_setr_ps(static_cast<float>(close[i]), 0.0f, 0.0f, 0.0f);
            _mm_stream_si128(halves, _mm_castps_si128(head));
            _mm_stream_si128(halves + 1, _mm_castps_si128(tail));
        }
        _mm_sfence();
        return call;
    }
#endif
    for (std::int32_t i = 0; i < count; ++i) {
        out[i] = BarRecord{};
        out[i].high = static_cast<float>(high[i]);
        out[i].low = static_cast<float>(low[i]);
        out[i].close = static_cast<float>(close[i]);
    }
    return call;
}

struct OwnStore {
    SeriesStore store{};
    OwnStore() { store.heap = &kCallerHeap; }
    ~OwnStore() { ReleaseSeries(store); }
};

CallRecord EmptyRecord(std::int32_t count, const BarRecord* bars, float* result) {
    CallRecord record{};
    record.barCount = count;
    record.bars = bars;
    record.result = result;
    record.arg1Start = -1;
    return record;
}

}  // namespace

template <class Price>
EngineSeries RunEngine(const Price* high, const Price* low, const Price* close, std::int32_t count) {
    const CallBars bars = MakeBars(high, low, close, count);
    OwnStore own;
    if (!EnginePass(own.store, bars.bars, count)) throw std::bad_alloc();
    EngineSeries out{};
    if (count == 0) return out;
    for (int k = 0; k < kEngineSeriesCount; ++k) {
        float*& array = own.store.series[kEngineIds[k]];
        for (std::int32_t i = 0; i < kEngineFirstValid[k] && i < count; ++i)
            array[i] = std::numeric_limits<float>::quiet_NaN();
        out.series[k] = array;
        array = nullptr;  // now the caller's
    }
    return out;
}

std::int32_t RunForecast(const float* series, std::int32_t count, std::int32_t start, float period,
                         float* result) {
    CallRecord record = EmptyRecord(count, nullptr, result);
    record.arg1 = series;
    record.arg1Start = start;
    record.arg2 = &period;
    return FORCAST(&record);
}

template <class Price>
std::int32_t RunCloseAverage(const Price* close, std::int32_t count, float period, float* result) {
    const CallBars bars = MakeBars(close, close, close, count);
    CallRecord record = EmptyRecord(count, bars.bars, result);
    record.arg1 = &period;
    return MYMACLOSE(&record);
}

template <class Price>
std::int32_t RunCloseAverageFrom(const Price* close, std::int32_t count, std::int32_t start, float period,
                                 float* result) {
    const CallBars bars = MakeBars(close, close, close, count);
    CallRecord record = EmptyRecord(count, bars.bars, result);
    // Argument 1 is a series whose values are never read: only where its
    // valid part starts.
    const float unreadSeries = 0.0f;
    record.arg1 = &unreadSeries;
    record.arg1Start = start;
    record.arg2 = &period;
    return MYMAVAR(&record);
}

std::int32_t CloseAverageLookback(float period) {
    CallRecord record = EmptyRecord(0, nullptr, nullptr);
    record.arg1 = &period;
    return MYMACLOSE_CALC_PREV(&record);
}

std::int32_t CloseAverageFromLookback(float period) {
    CallRecord record = EmptyRecord(0, nullptr, nullptr);
    record.arg2 = &period;
    return MYMAVAR_CALC_PREV(&record);
}

double TimeEnginePass(const float* high, const float* low, const float* close, std::int32_t count) {
    const CallBars bars = MakeBars(high, low, close, count);
    const auto begin = std::chrono::steady_clock::now();
    bool ran;
    {
        OwnStore own;
        ran = EnginePass(own.store, bars.bars, count);
    }
    const auto end = std::chrono::steady_clock::now();
    if (!ran) throw std::bad_alloc();
    return std::chrono::duration<double>(end - begin).count();
}

template EngineSeries RunEngine(const float*, const float*, const float*, std::int32_t);
template EngineSeries RunEngine(const double*, const double*, const double*, std::int32_t);
template std::int32_t RunCloseAverage(const float*, std::int32_t, float, float*);
template std::int32_t RunCloseAverage(const double*, std::int32_t, float, float*);
template std::int32_t RunCloseAverageFrom(const float*, std::int32_t, std::int32_t, float, float*);
template std::int32_t RunCloseAverageFrom(const double*, std::int32_t, std::int32_t, float, float*);

}  // namespace rarere::python

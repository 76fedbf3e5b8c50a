// One security's bars and engine store kept across calls, for rarere.Engine:
// plain C++ over the module (no Python), so that its own tests run natively
// and under the sanitizers.
//
// Every call either completes or throws std::bad_alloc having changed
// nothing: memory is had first (the bar records' room, a larger store), the
// pass and the commit after it allocate nothing. A store that must grow is a
// new one, filled from the old one, so the old arrays stay whole for the
// views that still read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/call_record.h"
#include "engine/store.h"

namespace rarere::python {

struct EngineStream {
    std::vector<BarRecord> bars;
    // The store of the pass over `bars`, shared with the views that read it.
    std::shared_ptr<SeriesStore> store;
    std::int32_t resumedFrom = -1;
};

constexpr int kStreamSeries = kDeliveredSeriesCount;

// Which failure a test injects at the next call: none, the bar records'
// room, the store, the record of a bar's values (made by the caller).
// Counted down by the stage it names.
enum class StreamFailure : int { None = 0, Bars = 1, Store = 2, Record = 3 };
void InjectStreamFailure(StreamFailure stage);
// Throws std::bad_alloc when a test injected a failure at `stage`.
void MayFail(StreamFailure stage);

// All bars; resumes from where they agree with the last call's.
void StreamRun(EngineStream& s, const float* high, const float* low, const float* close, std::int32_t count);
// Bars added at the end.
void StreamAppend(EngineStream& s, const float* high, const float* low, const float* close,
                  std::int32_t count);
// The last bar replaced; there must be one.
void StreamUpdate(EngineStream& s, float high, float low, float close);
// The last k bars left out, 0 < k <= the bar count.
void StreamRemove(EngineStream& s, std::int32_t k);

std::int32_t StreamCount(const EngineStream& s);

// The eleven values of bar `bar` (below the count) in accessor order, NaN
// before each series' first valid index, as rarere.engine gives them.
void StreamBar(const EngineStream& s, std::int32_t bar, float* out);
// The delivered series `k` (accessor order) of the count's bars; NaN before
// its first valid index. Null when no bar ran.
const float* StreamSeries(const EngineStream& s, int k);

// A copy with a store of its own.
EngineStream StreamCopy(const EngineStream& s);

// What a stream's state is made of, for pickling: the store's arrays and
// saved carries as raw bytes, valid only for a build with the same layout
// (StreamLayout).
std::uint64_t StreamLayout();
std::vector<unsigned char> StreamImage(const EngineStream& s);
// The stream of `count` bars from an image; false when the image does not
// fit this build (then the caller runs the bars afresh).
bool StreamFromImage(EngineStream& s, const float* high, const float* low, const float* close,
                     std::int32_t count, const unsigned char* image, std::size_t bytes);

}  // namespace rarere::python

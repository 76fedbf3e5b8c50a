#include "engine_stream.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

#include "engine/pass_resume.h"
#include "engine/saved_carries.h"
#include "first_valid.h"
#include "rarere_version.h"

namespace rarere::python {
namespace {

constexpr std::int32_t kMaxBars = std::numeric_limits<std::int32_t>::max();

std::atomic<int> gFailure{0};

using StorePtr = std::shared_ptr<SeriesStore>;

// An empty store of `capacity` elements, released with its last owner.
StorePtr NewStore(std::int32_t capacity) {
    MayFail(StreamFailure::Store);
    StorePtr store(new SeriesStore{}, [](SeriesStore* s) {
        ResetStore(*s);
        delete s;
    });
    if (!EnsureCapacity(*store, capacity)) throw std::bad_alloc();
    return store;
}

std::size_t Floats(std::int32_t count) { return static_cast<std::size_t>(count) * sizeof(float); }

// A store of `capacity` elements holding `from`'s pass, resumable as it was.
StorePtr CopyStore(const SeriesStore& from, std::int32_t capacity) {
    StorePtr to = NewStore(std::max(capacity, from.computedCount));
    const std::int32_t count = from.computedCount;
    if (from.series[0] != nullptr && count > 0)
        for (int k = 0; k < kSeriesCount; ++k) std::memcpy(to->series[k], from.series[k], Floats(count));
    const bool resumable = Resumable(from);
    if (resumable && from.savedCount <= to->savedSlots) {
        std::memcpy(to->savedCarries, from.savedCarries,
                    static_cast<std::size_t>(from.savedCount) * kSavedCarryBytes);
        to->savedCount = from.savedCount;
        to->computedCount = count;
        to->resumableGeneration = to->generation;
    }
    return to;
}

std::int32_t WithRoom(std::int64_t count, std::int64_t room) {
    return static_cast<std::int32_t>(std::min<std::int64_t>(count + room, kMaxBars));
}

// Room for `count` bar records; the records already there stay.
void ReserveBars(EngineStream& s, std::int32_t count) {
    MayFail(StreamFailure::Bars);
    const std::size_t want = static_cast<std::size_t>(count);
    if (s.bars.capacity() < want) s.bars.reserve(std::max(want, s.bars.capacity() + s.bars.capacity() / 2));
}

// The store the pass over `count` bars runs in: the stream's own when it
// holds them, else a larger copy of it (growing the stream by half as much
// again keeps appended bars amortised O(1)).
StorePtr StoreFor(const EngineStream& s, std::int32_t count, bool growing) {
    if (s.store && count <= s.store->capacity) return s.store;
    const std::int64_t room = growing ? count / 2 + 64 : GrowthRoom(count);
    if (s.store && Resumable(*s.store)) return CopyStore(*s.store, WithRoom(count, room));
    return NewStore(WithRoom(count, room));
}

void PutBar(BarRecord& bar, float high, float low, float close) {
    std::memset(&bar, 0, sizeof bar);
    bar.high = high;
    bar.low = low;
    bar.close = close;
}

// The pass over the stream's bars in `store`, the first `knownSame` of them
// those of its last pass; nothing in it allocates (the store holds them).
void Pass(EngineStream& s, StorePtr store, std::int32_t knownSame) {
    const auto count = static_cast<std::int32_t>(s.bars.size());
    ResumeCounts counts;
    EnginePassResuming(*store, s.bars.data(), count, counts, knownSame);
    // The views and values read NaN before each series' first valid index,
    // as rarere.engine gives them. The pass never reads its delivered
    // series back, and every pass that runs these bars writes them again.
    MarkFirstValid(*store, count);
    s.resumedFrom = counts.resumedFrom;
    s.store = std::move(store);
}

void CheckCount(std::int64_t count) {
    if (count > kMaxBars) throw std::length_error("at most 2147483647 bars");
}

}  // namespace

void InjectStreamFailure(StreamFailure stage) { gFailure = static_cast<int>(stage); }

void MayFail(StreamFailure stage) {
    int expected = static_cast<int>(stage);
    if (gFailure.compare_exchange_strong(expected, 0)) throw std::bad_alloc();
}

std::int32_t StreamCount(const EngineStream& s) { return static_cast<std::int32_t>(s.bars.size()); }

void StreamRun(EngineStream& s, const float* high, const float* low, const float* close, std::int32_t count) {
    ReserveBars(s, count);
    StorePtr store = StoreFor(s, count, false);
    s.bars.resize(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) PutBar(s.bars[i], high[i], low[i], close[i]);
    Pass(s, std::move(store), 0);
}

void StreamAppend(EngineStream& s, const float* high, const float* low, const float* close,
                  std::int32_t count) {
    const std::int32_t kept = StreamCount(s);
    CheckCount(std::int64_t{kept} + count);
    const std::int32_t total = kept + count;
    ReserveBars(s, total);
    StorePtr store = StoreFor(s, total, true);
    s.bars.resize(static_cast<std::size_t>(total));
    for (std::int32_t i = 0; i < count; ++i) PutBar(s.bars[kept + i], high[i], low[i], close[i]);
    Pass(s, std::move(store), kept);
}

void StreamUpdate(EngineStream& s, float high, float low, float close) {
    const std::int32_t count = StreamCount(s);
    StorePtr store = StoreFor(s, count, true);
    PutBar(s.bars[count - 1], high, low, close);
    Pass(s, std::move(store), count - 1);
}

void StreamRemove(EngineStream& s, std::int32_t k) {
    const std::int32_t count = StreamCount(s) - k;
    StorePtr store = StoreFor(s, count, true);
    s.bars.resize(static_cast<std::size_t>(count));
    Pass(s, std::move(store), count);
}

void StreamBar(const EngineStream& s, std::int32_t bar, float* out) {
    for (int k = 0; k < kStreamSeries; ++k) out[k] = s.store->series[kAccessorSeries[k]][bar];
}

const float* StreamSeries(const EngineStream& s, int k) {
    return s.store ? s.store->series[kAccessorSeries[k]] : nullptr;
}

EngineStream StreamCopy(const EngineStream& s) {
    EngineStream copy;
    copy.bars = s.bars;
    if (s.store) copy.store = CopyStore(*s.store, s.store->capacity);
    copy.resumedFrom = s.resumedFrom;
    return copy;
}

// The image: a header, every array's first `count` elements, the saved carries.
namespace {
struct ImageHeader {
    std::uint64_t layout;
    std::uint64_t checksum;  // of everything after the header: a damaged image is not taken
    std::int32_t count, savedCount, resumedFrom, resumable;
};

std::uint64_t Checksum(const unsigned char* data, std::size_t bytes) {
    std::uint64_t h = 0x9e3779b97f4a7c15ull;
    std::size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        h = (h ^ word) * 0x100000001b3ull;
        h ^= h >> 29;
    }
    for (; i < bytes; ++i) h = (h ^ data[i]) * 0x100000001b3ull;
    return h;
}

// The saved carries' bars must run upward within the bars.
bool CarriesInOrder(const unsigned char* carries, std::int32_t savedCount, std::int32_t count) {
    std::int32_t last = -1;
    for (std::int32_t k = 0; k < savedCount; ++k) {
        std::int32_t bar;
        std::memcpy(&bar,
                    carries + static_cast<std::size_t>(k) * kSavedCarryBytes + offsetof(SavedCarry, bar),
                    sizeof bar);
        if (bar <= last || bar > count) return false;
        last = bar;
    }
    return true;
}
}  // namespace

std::uint64_t StreamLayout() {
    // The version names the code; the sizes guard against a build that
    // changed a record without a new version.
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    for (const char* p = RARERE_VERSION; *p != '\0'; ++p) mix(static_cast<unsigned char>(*p));
    mix(kSeriesCount);
    mix(sizeof(EngineCarry));
    mix(sizeof(SavedCarry));
    mix(kSavedCarryBytes);
    mix(kSavedCarryStride);
    return h;
}

std::vector<unsigned char> StreamImage(const EngineStream& s) {
    const std::int32_t count = StreamCount(s);
    const SeriesStore* store = s.store.get();
    const bool resumable = store != nullptr && count > 0 && Resumable(*store);
    ImageHeader header{StreamLayout(),   0, count, resumable ? store->savedCount : 0, s.resumedFrom,
                       resumable ? 1 : 0};
    const std::size_t seriesBytes = resumable ? kSeriesCount * Floats(count) : 0;
    std::vector<unsigned char> image(sizeof header + seriesBytes +
                                     static_cast<std::size_t>(header.savedCount) * kSavedCarryBytes);
    if (resumable) {
        unsigned char* at = image.data() + sizeof header;
        for (int k = 0; k < kSeriesCount; ++k, at += Floats(count))
            std::memcpy(at, store->series[k], Floats(count));
        std::memcpy(at, store->savedCarries, static_cast<std::size_t>(header.savedCount) * kSavedCarryBytes);
    }
    header.checksum = Checksum(image.data() + sizeof header, image.size() - sizeof header);
    std::memcpy(image.data(), &header, sizeof header);
    return image;
}

bool StreamFromImage(EngineStream& s, const float* high, const float* low, const float* close,
                     std::int32_t count, const unsigned char* image, std::size_t bytes) {
    ImageHeader header;
    if (bytes < sizeof header) return false;
    std::memcpy(&header, image, sizeof header);
    if (header.layout != StreamLayout() || header.count != count || header.resumable != 1 ||
        header.savedCount < 0)
        return false;
    const std::size_t seriesBytes = kSeriesCount * Floats(count);
    if (bytes !=
            sizeof header + seriesBytes + static_cast<std::size_t>(header.savedCount) * kSavedCarryBytes ||
        header.checksum != Checksum(image + sizeof header, bytes - sizeof header) ||
        !CarriesInOrder(image + sizeof header + seriesBytes, header.savedCount, count))
        return false;
    EngineStream restored;
    restored.bars.resize(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) PutBar(restored.bars[i], high[i], low[i], close[i]);
    StorePtr store = NewStore(WithRoom(count, GrowthRoom(count)));
    if (header.savedCount > store->savedSlots) return false;
    const unsigned char* at = image + sizeof header;
    for (int k = 0; k < kSeriesCount; ++k, at += Floats(count))
        std::memcpy(store->series[k], at, Floats(count));
    // The copies are the bars the pass read: an image of other bars is not taken.
    if (FirstChangedBar(*store, restored.bars.data(), 0, count) != count) return false;
    std::memcpy(store->savedCarries, at, static_cast<std::size_t>(header.savedCount) * kSavedCarryBytes);
    store->savedCount = header.savedCount;
    store->computedCount = count;
    store->resumableGeneration = store->generation;
    restored.store = std::move(store);
    restored.resumedFrom = header.resumedFrom;
    s = std::move(restored);
    return true;
}

}  // namespace rarere::python

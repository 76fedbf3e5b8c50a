// The engine on private stores: what scan's workers run, several files'
// passes side by side, and the engine command natively, which then writes
// straight from its store.
#include <limits>
#include <new>

#include "engine/engine_pass.h"
#include "engine/many_securities.h"
#include "module/engine_series.h"
#include "host/exports.h"
#include "engine/store.h"

namespace rarere::tool {

namespace {

std::shared_ptr<SeriesStore> OwnStore() {
    return std::shared_ptr<SeriesStore>(new SeriesStore{}, [](SeriesStore* s) {
        ReleaseSeries(*s);
        delete s;
    });
}

// The series of a pass over `count` bars that ran (or not) on `store`.
EngineSeries SeriesOf(const std::shared_ptr<SeriesStore>& store, bool ran, std::int32_t count) {
    EngineSeries out;
    if (!ran && count > 0) throw std::bad_alloc();  // the store could not grow to hold them
    // The columns are the accessors' series, each valid from its accessor's return value.
    static_assert(kEngineColumns == kDeliveredSeriesCount);
    for (int column = 0; column < kEngineColumns; ++column)
        out.firstValid[column] = kExportTable[kFirstAccessor + column].firstValid;
    if (count > 0) {
        out.storage = store;
        for (int column = 0; column < kEngineColumns; ++column)
            out.values[column] = store->series[kAccessorSeries[column]];
        return out;
    }
    // No bars.
    auto placeholder = std::make_shared<std::vector<float>>(0, std::numeric_limits<float>::quiet_NaN());
    out.storage = placeholder;
    for (int column = 0; column < kEngineColumns; ++column) out.values[column] = placeholder->data();
    return out;
}

}  // namespace

EngineSeries RunEngineOwnStore(const std::vector<BarRecord>& bars) {
    const std::shared_ptr<SeriesStore> store = OwnStore();
    const auto count = static_cast<std::int32_t>(bars.size());
    const bool ran = EnginePass(*store, bars.data(), count);
    return SeriesOf(store, ran, count);
}

std::vector<EngineSeries> RunEngineManyOwnStores(const std::vector<const std::vector<BarRecord>*>& bars) {
    std::vector<std::shared_ptr<SeriesStore>> stores;
    std::vector<SecurityPass> passes;
    for (const std::vector<BarRecord>* records : bars) {
        stores.push_back(OwnStore());
        passes.push_back(SecurityPass{stores.back().get(), records->data(),
                                      static_cast<std::int32_t>(records->size()), false});
    }
    EnginePassMany(passes.data(), static_cast<std::int32_t>(passes.size()));
    std::vector<EngineSeries> out;
    for (std::size_t k = 0; k < passes.size(); ++k)
        out.push_back(SeriesOf(stores[k], passes[k].ran, passes[k].barCount));
    return out;
}

}  // namespace rarere::tool

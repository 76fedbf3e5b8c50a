// The engine on a private store: what scan's workers run, each on its own,
// and the engine command natively, which then writes straight from it.
#include <limits>
#include <new>

#include "engine/engine_pass.h"
#include "module/engine_series.h"
#include "host/exports.h"
#include "engine/store.h"

namespace rarere::tool {

EngineSeries RunEngineOwnStore(const std::vector<BarRecord>& bars) {
    std::shared_ptr<SeriesStore> store(new SeriesStore{}, [](SeriesStore* s) {
        ReleaseSeries(*s);
        delete s;
    });
    const auto count = static_cast<std::int32_t>(bars.size());
    const bool ran = EnginePass(*store, bars.data(), count);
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
    auto placeholder =
        std::make_shared<std::vector<float>>(bars.size(), std::numeric_limits<float>::quiet_NaN());
    out.storage = placeholder;
    for (int column = 0; column < kEngineColumns; ++column) out.values[column] = placeholder->data();
    return out;
}

}  // namespace rarere::tool

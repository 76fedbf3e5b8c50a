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
    const SeriesId ids[kEngineColumns] = {
#define RARERE_TOOL_ID(exportName, series, firstValid) series,
        RARERE_ACCESSOR_LIST(RARERE_TOOL_ID)
#undef RARERE_TOOL_ID
    };
    const std::int32_t firstValid[kEngineColumns] = {
#define RARERE_TOOL_FIRST(exportName, series, first) first,
        RARERE_ACCESSOR_LIST(RARERE_TOOL_FIRST)
#undef RARERE_TOOL_FIRST
    };
    if (!ran && count > 0) throw std::bad_alloc();  // the store could not grow to hold them
    if (count > 0) {
        out.storage = store;
        for (int column = 0; column < kEngineColumns; ++column) {
            out.values[column] = store->series[ids[column]];
            out.firstValid[column] = firstValid[column];
        }
        return out;
    }
    // No bars.
    auto placeholder =
        std::make_shared<std::vector<float>>(bars.size(), std::numeric_limits<float>::quiet_NaN());
    out.storage = placeholder;
    for (int column = 0; column < kEngineColumns; ++column) {
        out.values[column] = placeholder->data();
        out.firstValid[column] = firstValid[column];
    }
    return out;
}

}  // namespace rarere::tool

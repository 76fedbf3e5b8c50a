// The engine on a private store: what scan's workers run, each on its own.
#include <limits>

#include "engine/engine_pass.h"
#include "engine_series.h"
#include "host/exports.h"
#include "host/series_store.h"

namespace rarere::tool {

// Runs EnginePass on a store local to the call, then copies the columns out as plain vectors, so
// the result outlives the store.
EngineSeries RunEngineOwnStore(const std::vector<BarRecord>& bars) {
    SeriesStore store{};
    const auto count = static_cast<std::int32_t>(bars.size());
    const bool ran = EnginePass(store, bars.data(), count);
    EngineSeries out;
    // Both tables expand the same accessor list, so one index means the same export in both; that
    // order must match EngineColumn.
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
    for (int column = 0; column < kEngineColumns; ++column) {
        if (ran && count > 0) {
            const float* values = store.series[ids[column]];
            out.values[column].assign(values, values + count);
            out.firstValid[column] = firstValid[column];
        } else {
            // The store could not grow: the accessors would refuse.
            out.values[column].assign(bars.size(), std::numeric_limits<float>::quiet_NaN());
            // The largest 32-bit index lies beyond the bar count, so Valid rejects the NaN column.
            out.firstValid[column] = ran ? firstValid[column] : std::numeric_limits<std::int32_t>::max();
        }
    }
    // The release comes after the copies because values points into the store.
    ReleaseSeries(store);
    return out;
}

}  // namespace rarere::tool

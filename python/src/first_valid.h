// The delivered series as rarere.engine and rarere.Engine give them: NaN
// before each one's first valid index (the accessors' return values in the
// export table), where the module leaves whatever its arrays held.
#pragma once

#include <cstdint>
#include <limits>

#include "engine/store.h"
#include "host/exports_table.h"

namespace rarere::python {

// NaN before each delivered series' first valid index, in the first
// `count` elements of the store's arrays.
inline void MarkFirstValid(SeriesStore& store, std::int32_t count) {
    for (int k = 0; k < kDeliveredSeriesCount; ++k) {
        float* series = store.series[kAccessorSeries[k]];
        const std::int32_t firstValid = kExportTable[kFirstAccessor + k].firstValid;
        for (std::int32_t i = 0; i < firstValid && i < count; ++i)
            series[i] = std::numeric_limits<float>::quiet_NaN();
    }
}

}  // namespace rarere::python

/*
 * Runs one engine pass and then collects each accessor's series into its own column. Every call
 * reuses one record, with only the result pointer changed. FORZQ2 must come first, because the
 * accessors deliver the series of the last pass with the same bar count.
 */
#include <cstring>
#include <limits>

#include "engine_series.h"

namespace rarere::tool {

const char* EngineColumnName(int column) {
    static const char* const kNames[kEngineColumns] = {
#define RARERE_TOOL_NAME(exportName, series, firstValid) #series,
        RARERE_ACCESSOR_LIST(RARERE_TOOL_NAME)
#undef RARERE_TOOL_NAME
    };
    return kNames[column];
}

EngineSeries RunEngineExports(const Driver& driver, const std::vector<BarRecord>& bars) {
    const auto count = static_cast<std::int32_t>(bars.size());
    CallRecord record;
    std::memset(&record, 0, sizeof record);
    record.barCount = count;
    record.bars = bars.data();
    record.arg1Start = -1;
    // Gives FORZQ2 a valid result pointer even with no bars; the contents are never read.
    std::vector<float> ignored(bars.size() + 1);
    record.result = ignored.data();
    driver.Call(kFORZQ2, record);

    EngineSeries out;
    for (int column = 0; column < kEngineColumns; ++column) {
        out.values[column].assign(bars.size(), std::numeric_limits<float>::quiet_NaN());
        record.result = out.values[column].data();
        std::int32_t returned = driver.Call(kFirstAccessor + column, record);
        // A refusal becomes the largest index, so the column has no valid bar.
        out.firstValid[column] = returned < 0 ? std::numeric_limits<std::int32_t>::max() : returned;
    }
    return out;
}

}  // namespace rarere::tool

#include <cstring>
#include <limits>

#include "module/engine_series.h"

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
    {
        std::vector<float> ignored(bars.size() + 1);
        record.result = ignored.data();
        driver.Call(kFORZQ2, record);
    }

    // One block for all eleven results.
    auto block = std::make_shared<std::vector<float>>(bars.size() * kEngineColumns,
                                                      std::numeric_limits<float>::quiet_NaN());
    EngineSeries out;
    out.storage = block;
    for (int column = 0; column < kEngineColumns; ++column) {
        float* values = block->data() + bars.size() * column;
        out.values[column] = values;
        record.result = values;
        std::int32_t returned = driver.Call(kFirstAccessor + column, record);
        out.firstValid[column] = returned < 0 ? std::numeric_limits<std::int32_t>::max() : returned;
    }
    return out;
}

#ifdef _WIN32
EngineSeries RunEngine(const Driver& driver, const std::vector<BarRecord>& bars) {
    return RunEngineExports(driver, bars);
}
#endif

}  // namespace rarere::tool

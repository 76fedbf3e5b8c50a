#include <array>
#include <cstring>
#include <limits>
#include <new>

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

EngineSeries RunEngineExports(const ModuleExports& exports, const std::vector<BarRecord>& bars) {
    const auto count = static_cast<std::int32_t>(bars.size());
    CallRecord record;
    std::memset(&record, 0, sizeof record);
    record.barCount = count;
    record.bars = bars.data();
    record.arg1Start = -1;
    {
        std::vector<float> ignored(bars.size() + 1);
        record.result = ignored.data();
        exports.Call(kFORZQ2, record);
    }

    // A result buffer each, not one block for all: eleven pieces fit in
    // a 32-bit address space where one eleven times their size may not.
    auto results = std::make_shared<std::array<std::vector<float>, kEngineColumns>>();
    EngineSeries out;
    out.storage = results;
    for (int column = 0; column < kEngineColumns; ++column) {
        std::vector<float>& values = (*results)[column];
        values.assign(bars.size(), std::numeric_limits<float>::quiet_NaN());
        out.values[column] = values.data();
        record.result = values.data();
        std::int32_t returned = exports.Call(kFirstAccessor + column, record);
        // A refusal after a pass on these very bars: the module's store
        // could not grow to hold them.
        if (returned < 0 && count > 0) throw std::bad_alloc();
        out.firstValid[column] = returned < 0 ? std::numeric_limits<std::int32_t>::max() : returned;
    }
    return out;
}

}  // namespace rarere::tool

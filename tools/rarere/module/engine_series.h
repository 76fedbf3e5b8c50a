// The eleven series of one engine pass with the index from which each is
// valid, in accessor order: HS, LS, HHS, LLS, US, DS, S1, P0, P1, UPP, UDD.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/call_record.h"
#include "module/module_exports.h"

namespace rarere::tool {

enum EngineColumn : int { kHS, kLS, kHHS, kLLS, kUS, kDS, kS1, kP0, kP1, kUPP, kUDD, kEngineColumns };

struct EngineSeries {
    const float* values[kEngineColumns] = {};      // each one element a bar
    std::int32_t firstValid[kEngineColumns] = {};  // at or beyond the bar count: none valid
    std::shared_ptr<void> storage;                 // what `values` point into

    bool Valid(int column, int bar) const { return bar >= firstValid[column]; }
};

// "HS" ... "UDD"
const char* EngineColumnName(int column);

// Through the exports, as a chart does it: FORZQ2 on the bars, then each
// accessor into its own result buffer; its return value is the first valid
// index (a refusal, -1, leaves the column without any valid element).
EngineSeries RunEngineExports(const ModuleExports& exports, const std::vector<BarRecord>& bars);

// The pass on a store of the caller's own, never the module-wide one, so
// that several can run at once; the series are the store's own arrays, not
// copies. Linked-module builds only.
EngineSeries RunEngineOwnStore(const std::vector<BarRecord>& bars);

// Passes on several files' bars at once, each on a store of its own, side by
// side in the engine's lanes (engine/many_securities.h): each gives what
// RunEngineOwnStore gives. Linked-module builds only.
std::vector<EngineSeries> RunEngineManyOwnStores(const std::vector<const std::vector<BarRecord>*>& bars);

// The engine's pass as the engine command and scan's workers run it, any
// number at a time: on a store of each call's own where the module is
// linked; through a loaded DLL's exports, whose series live in the
// module-wide store, one call at a time (the pass and the copies out of the
// store together).
EngineSeries RunEngine(const ModuleExports& exports, const std::vector<BarRecord>& bars);

// RunEngine on several files' bars: side by side where the module is
// linked, one after another through a loaded DLL.
std::vector<EngineSeries> RunEngineMany(const ModuleExports& exports,
                                        const std::vector<const std::vector<BarRecord>*>& bars);

}  // namespace rarere::tool

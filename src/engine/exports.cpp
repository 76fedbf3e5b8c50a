// The engine's exports: the pass into the module-wide store, and the eleven
// accessors that copy its series out.
#include <cstring>

#include "engine/security_states.h"
#include "host/exports.h"

namespace rarere {
namespace {

// Copies one series of the latest pass into the caller's result buffer, which must hold barCount
// floats. With zero bars nothing is copied and firstValid is still returned.
std::int32_t DeliverSeries(const SeriesStore& store, const CallRecord* record, SeriesId id,
                           std::int32_t firstValid) {
    // FORZQ2 has to run first over the same number of bars; on a different count the result buffer
    // stays untouched.
    if (record->barCount != store.computedCount) return -1;
    if (store.computedCount > 0)
        std::memcpy(record->result, store.series[id],
                    static_cast<std::size_t>(store.computedCount) * sizeof(float));
    return firstValid;
}

}  // namespace
}  // namespace rarere

// Fills the module store for the accessors to read afterwards; it writes nothing to the record's
// result itself.
extern "C" std::int32_t RARERE_CALL FORZQ2(const rarere::CallRecord* record) {
    rarere::ResumeCounts counts;
    rarere::EnginePassAmongSecurities(rarere::ModuleStore(), rarere::ModuleParkedStores(), record->bars,
                                      record->barCount, counts);
    return -1;
}

#define RARERE_DEFINE_ACCESSOR(exportName, seriesName, firstValid)                                   \
    extern "C" std::int32_t RARERE_CALL exportName(const rarere::CallRecord* record) {               \
        return rarere::DeliverSeries(rarere::ModuleStore(), record, rarere::seriesName, firstValid); \
    }
RARERE_ACCESSOR_LIST(RARERE_DEFINE_ACCESSOR)
#undef RARERE_DEFINE_ACCESSOR

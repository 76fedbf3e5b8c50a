// _rarere.EngineState: the bars of one security, a store of its own and the
// resuming pass over them. run() takes all bars and goes on from where they
// agree with the last call's; append() adds bars at the end without
// comparing the ones before, which the state holds itself. Every call
// returns the eleven series of all bars, as engine() would.
#include "engine_state.h"

#include <pybind11/numpy.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "engine/pass_resume.h"
#include "host/call_record.h"
#include "engine/store.h"
#include "module_calls.h"

namespace py = pybind11;

namespace rarere::python {
namespace {

struct EngineState {
    std::mutex busy;  // one call at a time: the GIL is released while it runs
    std::vector<BarRecord> bars;
    SeriesStore store{};
    bool passed = false;  // the store holds the pass of `bars`
    std::int32_t resumedFrom = -1;
    ~EngineState() { ResetStore(store); }
};

// Bars from the package's checked float32 arrays, appended after `keep` bars.
void SetBars(EngineState& state, std::size_t keep, const py::array_t<float>& high,
             const py::array_t<float>& low, const py::array_t<float>& close) {
    if (high.ndim() != 1 || low.ndim() != 1 || close.ndim() != 1)
        throw py::value_error("high, low and close must be one-dimensional");
    const auto n = static_cast<std::size_t>(high.shape(0));
    if (static_cast<std::size_t>(low.shape(0)) != n || static_cast<std::size_t>(close.shape(0)) != n)
        throw py::value_error("high, low and close must have the same length");
    if (keep + n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw py::value_error("at most 2147483647 bars");
    const float *h = high.data(), *l = low.data(), *c = close.data();
    state.bars.resize(keep + n);
    for (std::size_t i = 0; i < n; ++i) {
        BarRecord& bar = state.bars[keep + i];
        std::memset(&bar, 0, sizeof bar);
        bar.high = h[i];
        bar.low = l[i];
        bar.close = c[i];
    }
}

py::dict Series(const EngineState& state) {
    const auto count = static_cast<std::int32_t>(state.bars.size());
    py::dict out;
    for (int k = 0; k < kEngineSeriesCount; ++k) {
        py::array_t<float> series(count);
        float* data = series.mutable_data();
        const float* stored = state.store.series[kAccessorSeries[k]];
        for (std::int32_t i = 0; i < count; ++i)
            data[i] = i < kEngineFirstValid[k] ? std::numeric_limits<float>::quiet_NaN() : stored[i];
        out[kEngineSeriesNames[k]] = series;
    }
    return out;
}

// The state's lock, taken with the GIL released when another call holds it:
// that call may need the GIL back before it lets the lock go.
std::unique_lock<std::mutex> Busy(EngineState& state) {
    std::unique_lock<std::mutex> lock(state.busy, std::try_to_lock);
    if (!lock.owns_lock()) {
        py::gil_scoped_release release;
        lock.lock();
    }
    return lock;
}

// The pass over the state's bars, the first `knownSame` of them those of its last pass.
py::dict Pass(EngineState& state, std::int32_t knownSame) {
    const auto count = static_cast<std::int32_t>(state.bars.size());
    bool ran;
    {
        py::gil_scoped_release release;
        ResumeCounts counts;
        ran = EnginePassResuming(state.store, state.bars.data(), count, counts, state.passed ? knownSame : 0);
        state.resumedFrom = counts.resumedFrom;
    }
    state.passed = ran && count > 0;
    if (!ran) throw std::bad_alloc();
    return Series(state);
}

}  // namespace

void RegisterEngineState(py::module_& m) {
    py::class_<EngineState>(m, "EngineState", "One security's engine state kept across calls.")
        .def(py::init<>())
        .def(
            "run",
            [](EngineState& state, const py::array_t<float>& high, const py::array_t<float>& low,
               const py::array_t<float>& close) {
                const auto lock = Busy(state);
                SetBars(state, 0, high, low, close);
                return Pass(state, 0);
            },
            py::arg("high"), py::arg("low"), py::arg("close"),
            "All bars; goes on from where they agree with the last call's.")
        .def(
            "append",
            [](EngineState& state, const py::array_t<float>& high, const py::array_t<float>& low,
               const py::array_t<float>& close) {
                const auto lock = Busy(state);
                const auto kept = static_cast<std::int32_t>(state.bars.size());
                SetBars(state, state.bars.size(), high, low, close);
                return Pass(state, kept);
            },
            py::arg("high"), py::arg("low"), py::arg("close"), "Bars added at the end.")
        .def_property_readonly(
            "bar_count",
            [](const EngineState& state) { return static_cast<std::int64_t>(state.bars.size()); })
        .def_property_readonly(
            "resumed_from", [](const EngineState& state) { return state.resumedFrom; },
            "The bar the last call went on from: -1 for a whole pass, the bar count when nothing changed.");
}

}  // namespace rarere::python

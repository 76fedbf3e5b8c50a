// _rarere.EngineState: rarere.Engine's state (engine_stream.h) behind a lock.
//
// Calls take the lock with the GIL released whenever another call holds it,
// so two threads never wait for each other's lock and GIL crosswise. Every
// call has what it allocates (its result arrays, the bars' room, a larger
// store) before it changes the state, and the package's record of the
// index (`meta`) is set in the same step, so a call that fails leaves the
// state as it was. One-bar calls (add, update, remove) keep the GIL: their
// pass is one bar, a few hundred nanoseconds.
#include "engine_state.h"

#include <pybind11/numpy.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "engine_stream.h"
#include "module_calls.h"

namespace py = pybind11;

namespace rarere::python {
namespace {

struct EngineState {
    std::mutex busy;
    EngineStream stream;
    py::object meta = py::none();  // the package's record of the bars' index
};

// The record type of one bar's eleven values (rarere.Bar, a namedtuple) and
// the package's check of one suspect bar, set by the package at import and
// kept for the life of the process (no reference is dropped at its exit).
PyObject* gBarType = nullptr;
PyObject* gBarCheck = nullptr;

std::unique_lock<std::mutex> Busy(EngineState& state) {
    std::unique_lock<std::mutex> lock(state.busy, std::try_to_lock);
    if (!lock.owns_lock()) {
        py::gil_scoped_release release;
        lock.lock();
    }
    return lock;
}

struct Prices {
    const float *high, *low, *close;
    std::int32_t count;
};

// The package's checked float32 arrays; checked again for a direct call.
Prices PricesOf(const py::array_t<float, 0>& high, const py::array_t<float, 0>& low,
                const py::array_t<float, 0>& close) {
    for (const auto* a : {&high, &low, &close})
        if (a->ndim() != 1 || !(a->flags() & py::array::c_style))
            throw py::value_error("high, low and close must be one-dimensional and C-contiguous");
    const auto n = high.shape(0);
    if (low.shape(0) != n || close.shape(0) != n)
        throw py::value_error("high, low and close must have the same length");
    if (n > std::numeric_limits<std::int32_t>::max()) throw py::value_error("at most 2147483647 bars");
    // NaN prices the package has refused already; the pass takes any float.
    return {high.data(), low.data(), close.data(), static_cast<std::int32_t>(n)};
}

// An (11, count) float32 array, allocated before the call changes anything.
py::array_t<float> SeriesBlock(std::int32_t count) {
    return py::array_t<float>({py::ssize_t{kEngineSeriesCount}, py::ssize_t{count}});
}

void FillBlock(const EngineStream& s, py::array_t<float>& block) {
    const std::int32_t count = StreamCount(s);
    if (count == 0) return;  // no series to copy, and an empty store may have no arrays
    float* out = block.mutable_data();
    for (int k = 0; k < kEngineSeriesCount; ++k)
        std::memcpy(out + static_cast<std::size_t>(k) * count, StreamSeries(s, k), count * sizeof(float));
}

py::object BarValues(const EngineStream& s, std::int32_t bar) {
    MayFail(StreamFailure::Record);
    float values[kStreamSeries];
    StreamBar(s, bar, values);
    py::tuple fields(kStreamSeries);
    for (int k = 0; k < kStreamSeries; ++k) fields[k] = py::float_(values[k]);
    PyObject* args = PyTuple_Pack(1, fields.ptr());
    if (args == nullptr) throw py::error_already_set();
    // A namedtuple is a tuple made by tuple.__new__, as its _make does.
    PyObject* made = PyTuple_Type.tp_new(reinterpret_cast<PyTypeObject*>(gBarType), args, nullptr);
    Py_DECREF(args);
    if (made == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(made);
}

// A price given as a number: a bool or a string is a TypeError naming it.
float ScalarPrice(py::handle value, const char* name) {
    double v;
    if (PyFloat_CheckExact(value.ptr())) {
        v = PyFloat_AS_DOUBLE(value.ptr());
    } else {
        const std::string type = Py_TYPE(value.ptr())->tp_name;
        if (PyBool_Check(value.ptr()) || type == "numpy.bool_" || type == "numpy.bool")
            throw py::type_error(std::string(name) + " must be a number, got a bool");
        v = PyFloat_AsDouble(value.ptr());
        if (v == -1.0 && PyErr_Occurred()) {
            PyErr_Clear();
            throw py::type_error(std::string(name) + " must be a number, got " + type);
        }
    }
    return static_cast<float>(v);
}

// One new bar's prices; a missing or suspect one goes to the package's check
// (which raises or warns) before anything changes.
struct Bar3 {
    float high, low, close;
};

Bar3 CheckedBar(py::handle high, py::handle low, py::handle close, std::int32_t position) {
    const Bar3 bar{ScalarPrice(high, "high"), ScalarPrice(low, "low"), ScalarPrice(close, "close")};
    if (LookCloser(bar.high, bar.low, bar.close)) {
        py::handle check(gBarCheck);
        check(bar.high, bar.low, bar.close, position);
    }
    return bar;
}

// add and remove: None for an Engine of arrays, whose record stays None; the
// new record (one label more or fewer) for an Engine fed Series. Checked
// under the lock, so a call that raced another thread's run on Series
// cannot leave bars without labels.
void CheckMeta(const EngineState& state, const py::object& meta) {
    if (meta.is_none() && !state.meta.is_none())
        throw py::type_error(
            "this Engine holds bars given as Series: call it with Series, add(h, l, c, at=label)");
}

py::array ReadOnlyView(const EngineState& state, int k) {
    const EngineStream& s = state.stream;
    const std::int32_t count = StreamCount(s);
    if (count == 0 || !s.store) return py::array_t<float>(0);
    // The view keeps its store: a later call that needs a larger one leaves
    // this one to the views, so a stale view reads old values, never freed memory.
    auto* keep = new std::shared_ptr<SeriesStore>(s.store);
    py::capsule owner(keep, [](void* p) { delete static_cast<std::shared_ptr<SeriesStore>*>(p); });
    py::array_t<float> view(count, StreamSeries(s, k), owner);
    py::detail::array_proxy(view.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return view;
}

int SeriesIndex(const py::object& name) {
    if (py::isinstance<py::str>(name)) {
        const auto text = name.cast<std::string>();
        for (int k = 0; k < kEngineSeriesCount; ++k)
            if (text == kEngineSeriesNames[k]) return k;
        std::string message = "no series " + text + "; the series are ";
        for (int k = 0; k < kEngineSeriesCount; ++k) {
            if (k > 0) message += ", ";
            message += kEngineSeriesNames[k];
        }
        throw py::key_error(message);
    }
    throw py::type_error("a series is named by a string such as 'UPP'");
}

std::unique_ptr<EngineState> Clone(EngineState& state) {
    const auto lock = Busy(state);
    auto copy = std::make_unique<EngineState>();
    copy->stream = StreamCopy(state.stream);
    copy->meta = state.meta;
    return copy;
}

py::array_t<float> Column(const EngineStream& s, float BarRecord::*price) {
    const std::int32_t count = StreamCount(s);
    py::array_t<float> out(count);
    float* data = out.mutable_data();
    for (std::int32_t i = 0; i < count; ++i) data[i] = s.bars[i].*price;
    return out;
}

}  // namespace

void RegisterEngineState(py::module_& m) {
    m.def(
        "_set_stream_types",
        [](const py::type& barType, const py::function& barCheck) {
            if (!PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(barType.ptr()), &PyTuple_Type))
                throw py::type_error("the Bar type must be a tuple type");
            gBarType = barType.inc_ref().ptr();
            gBarCheck = barCheck.inc_ref().ptr();
        },
        "The package's Bar record type and its check of one suspect bar, for EngineState.");
    m.def(
        "_inject_stream_failure", [](int stage) { InjectStreamFailure(static_cast<StreamFailure>(stage)); },
        "For tests: the next EngineState call fails with MemoryError at stage 1 (the bars' room), 2 (the "
        "store) or 3 (the record of a bar's values).");
    py::class_<EngineState>(m, "EngineState", "One security's engine state kept across calls.")
        .def(py::init<>())
        .def(
            "run",
            [](EngineState& state, const py::array_t<float, 0>& high, const py::array_t<float, 0>& low,
               const py::array_t<float, 0>& close, py::object meta) {
                const Prices p = PricesOf(high, low, close);
                py::array_t<float> block = SeriesBlock(p.count);
                const auto lock = Busy(state);
                {
                    py::gil_scoped_release release;
                    StreamRun(state.stream, p.high, p.low, p.close, p.count);
                }
                state.meta = std::move(meta);
                FillBlock(state.stream, block);
                return block;
            },
            py::arg("high"), py::arg("low"), py::arg("close"), py::arg("meta") = py::none(),
            "All bars; goes on from where they agree with the last call's. The (11, bars) series.")
        .def(
            "append",
            [](EngineState& state, const py::array_t<float, 0>& high, const py::array_t<float, 0>& low,
               const py::array_t<float, 0>& close, py::object meta) {
                const Prices p = PricesOf(high, low, close);
                const auto lock = Busy(state);
                const std::int64_t total = std::int64_t{StreamCount(state.stream)} + p.count;
                if (total > std::numeric_limits<std::int32_t>::max())
                    throw py::value_error("at most 2147483647 bars");
                py::array_t<float> block = SeriesBlock(static_cast<std::int32_t>(total));
                {
                    py::gil_scoped_release release;
                    StreamAppend(state.stream, p.high, p.low, p.close, p.count);
                }
                state.meta = std::move(meta);
                FillBlock(state.stream, block);
                return block;
            },
            py::arg("high"), py::arg("low"), py::arg("close"), py::arg("meta") = py::none(),
            "Bars added at the end. The (11, bars) series of all bars; meta is the record of all bars.")
        .def(
            "add",
            [](EngineState& state, py::handle high, py::handle low, py::handle close, py::object meta) {
                const auto lock = Busy(state);
                const std::int32_t count = StreamCount(state.stream);
                if (count == std::numeric_limits<std::int32_t>::max())
                    throw py::value_error("at most 2147483647 bars");
                CheckMeta(state, meta);
                const Bar3 bar = CheckedBar(high, low, close, count);
                const std::int32_t resumedFrom = state.stream.resumedFrom;
                StreamAppend(state.stream, &bar.high, &bar.low, &bar.close, 1);
                py::object values;
                try {
                    values = BarValues(state.stream, count);
                } catch (...) {
                    // The record could not be made: the bar goes again, as
                    // it came (taking it away allocates nothing).
                    StreamRemove(state.stream, 1);
                    state.stream.resumedFrom = resumedFrom;
                    throw;
                }
                if (!meta.is_none()) state.meta = std::move(meta);
                return values;
            },
            py::arg("high"), py::arg("low"), py::arg("close"), py::arg("meta") = py::none(),
            "One new bar; its eleven values.")
        .def(
            "update",
            [](EngineState& state, py::handle high, py::handle low, py::handle close) {
                const auto lock = Busy(state);
                const std::int32_t count = StreamCount(state.stream);
                if (count == 0) throw py::index_error("no bar to update: add one first");
                const Bar3 bar = CheckedBar(high, low, close, count - 1);
                const BarRecord old = state.stream.bars[count - 1];
                const std::int32_t resumedFrom = state.stream.resumedFrom;
                StreamUpdate(state.stream, bar.high, bar.low, bar.close);
                try {
                    return BarValues(state.stream, count - 1);
                } catch (...) {
                    StreamUpdate(state.stream, old.high, old.low, old.close);
                    state.stream.resumedFrom = resumedFrom;
                    throw;
                }
            },
            py::arg("high"), py::arg("low"), py::arg("close"), "The last bar replaced; its eleven values.")
        .def(
            "remove",
            [](EngineState& state, py::handle k, py::object meta) -> py::object {
                if (PyBool_Check(k.ptr()) || !PyLong_Check(k.ptr()))
                    throw py::type_error("k must be an integer");
                const long long bars = PyLong_AsLongLong(k.ptr());
                const auto lock = Busy(state);
                const std::int32_t count = StreamCount(state.stream);
                if (bars < 1 || bars > count)
                    throw py::index_error("k must be in 1 ... " + std::to_string(count) + ", got " +
                                          std::to_string(bars));
                CheckMeta(state, meta);
                // The new last bar's values are the same before the bars after
                // it go (each bar's values depend on the bars up to it), so
                // the record is made first.
                const auto left = static_cast<std::int32_t>(count - bars);
                py::object values = left > 0 ? BarValues(state.stream, left - 1) : py::object(py::none());
                StreamRemove(state.stream, static_cast<std::int32_t>(bars));
                if (!meta.is_none()) state.meta = std::move(meta);
                return values;
            },
            py::arg("k"), py::arg("meta") = py::none(), "The last k bars removed; the new last bar's values.")
        .def(
            "bar",
            [](EngineState& state, std::int64_t i) {
                const auto lock = Busy(state);
                const std::int32_t count = StreamCount(state.stream);
                const std::int64_t at = i < 0 ? i + count : i;
                if (at < 0 || at >= count)
                    throw py::index_error("bar " + std::to_string(i) + " of " + std::to_string(count));
                return BarValues(state.stream, static_cast<std::int32_t>(at));
            },
            py::arg("i"), "Bar i's eleven values (negative: from the end).")
        .def(
            "series",
            [](EngineState& state, const py::object& name) {
                const int k = SeriesIndex(name);
                const auto lock = Busy(state);
                return ReadOnlyView(state, k);
            },
            py::arg("name"), "A read-only view of one series of all bars, valid until the next call.")
        .def("clone", &Clone, "A copy with a store of its own.")
        .def(
            "prices",
            [](EngineState& state) {
                const auto lock = Busy(state);
                const EngineStream& s = state.stream;
                return py::make_tuple(Column(s, &BarRecord::high), Column(s, &BarRecord::low),
                                      Column(s, &BarRecord::close));
            },
            "The bars' high, low and close, float32.")
        .def(
            "image",
            [](EngineState& state) {
                const auto lock = Busy(state);
                const std::vector<unsigned char> image = StreamImage(state.stream);
                return py::bytes(reinterpret_cast<const char*>(image.data()), image.size());
            },
            "The store and saved carries as bytes, for pickling.")
        .def(
            "restore",
            [](EngineState& state, const py::array_t<float, 0>& high, const py::array_t<float, 0>& low,
               const py::array_t<float, 0>& close, const py::bytes& image, py::object meta) {
                const Prices p = PricesOf(high, low, close);
                const std::string bytes = image;
                const auto lock = Busy(state);
                bool taken;
                {
                    py::gil_scoped_release release;
                    taken =
                        StreamFromImage(state.stream, p.high, p.low, p.close, p.count,
                                        reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
                    if (!taken) StreamRun(state.stream, p.high, p.low, p.close, p.count);
                }
                state.meta = std::move(meta);
                return taken;
            },
            py::arg("high"), py::arg("low"), py::arg("close"), py::arg("image"), py::arg("meta"),
            "The state of an image; bars run afresh when the image is of another build. Whether it was "
            "taken.")
        .def_property_readonly("meta", [](const EngineState& state) { return state.meta; })
        .def_property_readonly("bar_count",
                               [](const EngineState& state) { return StreamCount(state.stream); })
        .def_property_readonly(
            "resumed_from", [](const EngineState& state) { return state.stream.resumedFrom; },
            "The bar the last call went on from: -1 for a whole pass, the bar count when nothing changed.");
}

}  // namespace rarere::python

// _rarere: the extension under the rarere package. It takes arrays that the
// package has already checked and shaped (one-dimensional, C-contiguous,
// float32 or float64) and checks them again, so that a direct call can do
// no harm either; every computation runs with the GIL released.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "engine_state.h"
#include "module_calls.h"
#include "rarere_version.h"

namespace py = pybind11;
namespace rp = rarere::python;

namespace {

struct Prices {
    const void* data;
    bool isDouble;
    std::int32_t count;
};

Prices PricesOf(const py::array& values, const char* name) {
    const std::string argument(name);
    if (values.ndim() != 1) throw py::value_error(argument + " must be one-dimensional");
    if (!(values.flags() & py::array::c_style)) throw py::value_error(argument + " must be C-contiguous");
    const bool isFloat = values.dtype().is(py::dtype::of<float>());
    const bool isDouble = values.dtype().is(py::dtype::of<double>());
    if (!isFloat && !isDouble) throw py::type_error(argument + " must be float32 or float64");
    if (values.shape(0) > std::numeric_limits<std::int32_t>::max())
        throw py::value_error(argument + " must have at most 2147483647 elements");
    return {values.data(), isDouble, static_cast<std::int32_t>(values.shape(0))};
}

template <class Price>
const Price* As(const Prices& prices) {
    return static_cast<const Price*>(prices.data);
}

// A whole number within float's exact range, as the host would pass it.
float PeriodArgument(std::int64_t period, const char* name) {
    constexpr std::int64_t kExact = std::int64_t{1} << 24;
    if (period < -kExact || period > kExact)
        throw py::value_error(std::string(name) + " must be in -16777216 ... 16777216");
    return static_cast<float>(period);
}

struct FreeBlock {
    void operator()(float* block) const { std::free(block); }
};

// The block becomes the array's own memory, freed with it.
py::array_t<float> OwningArray(std::unique_ptr<float, FreeBlock> block, std::int32_t count) {
    if (!block) return py::array_t<float>(count);
    py::capsule owner(block.get(), [](void* p) { std::free(p); });
    float* data = block.release();
    return py::array_t<float>({static_cast<py::ssize_t>(count)}, {static_cast<py::ssize_t>(sizeof(float))},
                              data, owner);
}

py::dict Engine(const py::array& high, const py::array& low, const py::array& close) {
    const Prices h = PricesOf(high, "high"), l = PricesOf(low, "low"), c = PricesOf(close, "close");
    if (h.count != l.count || h.count != c.count)
        throw py::value_error("high, low and close must have the same length");
    if (h.isDouble != l.isDouble || h.isDouble != c.isDouble)
        throw py::type_error("high, low and close must have the same dtype");
    rp::EngineSeries series{};
    {
        py::gil_scoped_release release;
        series = h.isDouble ? rp::RunEngine(As<double>(h), As<double>(l), As<double>(c), h.count)
                            : rp::RunEngine(As<float>(h), As<float>(l), As<float>(c), h.count);
    }
    std::unique_ptr<float, FreeBlock> blocks[rp::kEngineSeriesCount];
    for (int k = 0; k < rp::kEngineSeriesCount; ++k) blocks[k].reset(series.series[k]);
    py::dict out;
    for (int k = 0; k < rp::kEngineSeriesCount; ++k)
        out[rp::kEngineSeriesNames[k]] = OwningArray(std::move(blocks[k]), h.count);
    return out;
}

// A series argument's valid part starts at an index into its elements; a
// negative index would mark it as a number.
std::int32_t StartArgument(std::int32_t start, std::int32_t count) {
    const std::int32_t last = count > 0 ? count - 1 : 0;
    if (start < 0 || start > last) throw py::value_error("start must be in 0 ... " + std::to_string(last));
    return start;
}

// An empty array may have no data pointer; an absent argument is a null one.
const float* Present(const float* data) {
    static const float kNothing = 0.0f;
    return data != nullptr ? data : &kNothing;
}

// One export into a NaN-filled result of `count` elements, with the GIL
// released: NaN stays wherever the export writes nothing. `call` returns the
// export's return value; the package checks every argument first, so a
// refusal means a direct call with arguments outside their range.
template <class Call>
py::array_t<float> ExportResult(std::int32_t count, const char* exportName, const Call& call) {
    py::array_t<float> out(count);
    float* result = out.mutable_data();
    std::int32_t first;
    {
        py::gil_scoped_release release;
        for (std::int32_t i = 0; i < count; ++i) result[i] = std::numeric_limits<float>::quiet_NaN();
        first = call(result);
    }
    if (first < 0) throw py::value_error(std::string(exportName) + " refused the arguments");
    return out;
}

py::array_t<float> Forecast(const py::array& series, std::int64_t n, std::int32_t start) {
    const Prices s = PricesOf(series, "series");
    if (s.isDouble) throw py::type_error("series must be float32");
    const float period = PeriodArgument(n, "n");
    const std::int32_t validStart = StartArgument(start, s.count);
    return ExportResult(s.count, "FORCAST", [&](float* result) {
        return rp::RunForecast(Present(As<float>(s)), s.count, validStart, period, result);
    });
}

py::array_t<float> CloseAverage(const py::array& close, std::int64_t n) {
    const Prices c = PricesOf(close, "close");
    const float period = PeriodArgument(n, "n");
    return ExportResult(c.count, "MYMACLOSE", [&](float* result) {
        return c.isDouble ? rp::RunCloseAverage(As<double>(c), c.count, period, result)
                          : rp::RunCloseAverage(As<float>(c), c.count, period, result);
    });
}

py::array_t<float> CloseAverageFrom(const py::array& close, std::int64_t n, std::int32_t start) {
    const Prices c = PricesOf(close, "close");
    const float period = PeriodArgument(n, "n");
    const std::int32_t validStart = StartArgument(start, c.count);
    return ExportResult(c.count, "MYMAVAR", [&](float* result) {
        return c.isDouble ? rp::RunCloseAverageFrom(As<double>(c), c.count, validStart, period, result)
                          : rp::RunCloseAverageFrom(As<float>(c), c.count, validStart, period, result);
    });
}

double TimeNativePass(const py::array& high, const py::array& low, const py::array& close) {
    const Prices h = PricesOf(high, "high"), l = PricesOf(low, "low"), c = PricesOf(close, "close");
    if (h.isDouble || l.isDouble || c.isDouble) throw py::type_error("prices must be float32");
    if (h.count != l.count || h.count != c.count)
        throw py::value_error("high, low and close must have the same length");
    py::gil_scoped_release release;
    return rp::TimeEnginePass(As<float>(h), As<float>(l), As<float>(c), h.count);
}

}  // namespace

PYBIND11_MODULE(_rarere, m) {
    m.doc() =
        "The module's exports for the rarere package; call them through rarere, which checks "
        "and converts the arguments.";
    py::tuple names(rp::kEngineSeriesCount), firstValid(rp::kEngineSeriesCount);
    for (int k = 0; k < rp::kEngineSeriesCount; ++k) {
        names[k] = rp::kEngineSeriesNames[k];
        firstValid[k] = rp::kEngineFirstValid[k];
    }
    m.attr("__version__") = RARERE_VERSION;
    m.attr("ENGINE_SERIES") = names;
    m.attr("ENGINE_FIRST_VALID") = firstValid;
    m.def("engine", &Engine, py::arg("high"), py::arg("low"), py::arg("close"),
          "FORZQ2 on a store of this call's own; dict of the eleven series.");
    m.def("forecast", &Forecast, py::arg("series"), py::arg("n"), py::arg("start"),
          "FORCAST on a float32 series whose valid part starts at start.");
    m.def("ma_close", &CloseAverage, py::arg("close"), py::arg("n"), "MYMACLOSE over the closes.");
    m.def("ma_var", &CloseAverageFrom, py::arg("close"), py::arg("n"), py::arg("start"),
          "MYMAVAR over the closes, argument 1 valid from start.");
    m.def(
        "ma_close_lookback", [](std::int64_t n) { return rp::CloseAverageLookback(PeriodArgument(n, "n")); },
        py::arg("n"), "MYMACLOSE_CALC_PREV.");
    m.def(
        "ma_var_lookback",
        [](std::int64_t n) { return rp::CloseAverageFromLookback(PeriodArgument(n, "n")); }, py::arg("n"),
        "MYMAVAR_CALC_PREV.");
    rp::RegisterEngineState(m);
    m.def("_time_native_pass", &TimeNativePass, py::arg("high"), py::arg("low"), py::arg("close"),
          "Seconds of one engine pass alone on a fresh store, bars built beforehand (for the benchmark).");
}

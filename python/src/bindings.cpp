// _rarere: the extension under the rarere package. It takes arrays that the
// package has already checked and shaped (one-dimensional, C-contiguous,
// float32 or float64) and checks them again, so that a direct call can do
// no harm either; every computation runs with the GIL released.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bar_checks.h"
#include "engine_state.h"
#include "module_calls.h"
#include "memory_block.h"
#include "rarere_version.h"

namespace py = pybind11;
namespace rp = rarere::python;

namespace {

struct Prices {
    const void* data = nullptr;
    bool isDouble = false;
    std::int32_t count = 0;
};

// float32 or float64 in the machine's byte order, compared by what the
// dtype is, not by which object it is: an unpickled array's dtype is a
// different object of the same type.
bool HasDtype(const py::dtype& dtype, const py::dtype& wanted) {
    const char order = dtype.byteorder();
    return dtype.num() == wanted.num() && (order == '=' || order == '|' || order == wanted.byteorder());
}

Prices PricesOf(const py::array& values, const char* name) {
    const std::string argument(name);
    if (values.ndim() != 1) throw py::value_error(argument + " must be one-dimensional");
    if (!(values.flags() & py::array::c_style)) throw py::value_error(argument + " must be C-contiguous");
    const bool isFloat = HasDtype(values.dtype(), py::dtype::of<float>());
    const bool isDouble = HasDtype(values.dtype(), py::dtype::of<double>());
    if (!isFloat && !isDouble)
        throw py::type_error(argument + " must be float32 or float64 in native byte order");
    if (values.shape(0) > std::numeric_limits<std::int32_t>::max())
        throw py::value_error(argument + " must have at most 2147483647 elements");
    return {values.data(), isDouble, static_cast<std::int32_t>(values.shape(0))};
}

template <class Price>
const Price* As(const Prices& prices) {
    return static_cast<const Price*>(prices.data);
}

struct Bars {
    Prices high, low, close;
};

Bars BarsOf(const py::array& high, const py::array& low, const py::array& close) {
    const Bars bars{PricesOf(high, "high"), PricesOf(low, "low"), PricesOf(close, "close")};
    if (bars.high.count != bars.low.count || bars.high.count != bars.close.count)
        throw py::value_error("high, low and close must have the same length");
    if (bars.high.isDouble != bars.low.isDouble || bars.high.isDouble != bars.close.isDouble)
        throw py::type_error("high, low and close must have the same dtype");
    return bars;
}

// A whole number within float's exact range, as the host would pass it.
float PeriodArgument(std::int64_t period, const char* name) {
    constexpr std::int64_t kExact = std::int64_t{1} << 24;
    if (period < -kExact || period > kExact)
        throw py::value_error(std::string(name) + " must be in -16777216 ... 16777216");
    return static_cast<float>(period);
}

std::size_t EngineFloats(std::int32_t count) {
    return static_cast<std::size_t>(rp::kEngineSeriesCount) * static_cast<std::size_t>(count);
}

// The block becomes the memory of the arrays made on `owner`, freed with
// the last of them.
py::capsule BlockOwner(rp::MemoryBlock block) {
    struct Owned {
        void* data;
        std::size_t bytes;
        bool mapped;
    };
    auto* owned = new Owned{};
    owned->data = block.Release(owned->bytes, owned->mapped);
    return py::capsule(owned, [](void* p) {
        auto* o = static_cast<Owned*>(p);
        rp::MemoryBlock::Free(o->data, o->bytes, o->mapped);
        delete o;
    });
}

// The (11, count) array of the series at `data`, in memory that `owner` keeps.
py::array_t<float> SeriesArray(float* data, std::int32_t count, const py::capsule& owner) {
    const auto rows = static_cast<py::ssize_t>(rp::kEngineSeriesCount),
               columns = static_cast<py::ssize_t>(count);
    return py::array_t<float>(
        {rows, columns},
        {columns * static_cast<py::ssize_t>(sizeof(float)), static_cast<py::ssize_t>(sizeof(float))}, data,
        owner);
}

template <class Run>
void OnBars(const Bars& bars, const Run& run) {
    if (bars.high.isDouble)
        run(As<double>(bars.high), As<double>(bars.low), As<double>(bars.close));
    else
        run(As<float>(bars.high), As<float>(bars.low), As<float>(bars.close));
}

py::tuple ChecksTuple(const rp::BarChecks& checks) {
    py::tuple counts(std::size_t{rp::kBarCheckKinds}), firsts(std::size_t{rp::kBarCheckKinds});
    for (int k = 0; k < rp::kBarCheckKinds; ++k) {
        counts[k] = checks.count[k];
        firsts[k] = checks.first[k];
    }
    return py::make_tuple(checks.firstPartial, counts, firsts);
}

// The checks as a tuple, or None when they found nothing.
py::object FoundChecks(const rp::BarChecks& checks) {
    const bool clean = checks.firstPartial < 0 && std::all_of(checks.count, checks.count + rp::kBarCheckKinds,
                                                              [](std::int32_t n) { return n == 0; });
    return clean ? py::object(py::none()) : py::object(ChecksTuple(checks));
}

py::tuple Engine(const py::array& high, const py::array& low, const py::array& close, bool skipMissing) {
    const Bars bars = BarsOf(high, low, close);
    rp::MemoryBlock block(EngineFloats(bars.high.count) * sizeof(float), rp::MemoryBlock::kAnyBytes);
    auto* data = static_cast<float*>(block.data());
    rp::BarChecks checks;
    bool ran = false;
    {
        py::gil_scoped_release release;
        OnBars(bars, [&](auto h, auto l, auto c) {
            ran = rp::RunEngine(h, l, c, bars.high.count, skipMissing, data, checks);
        });
    }
    py::object series = py::none();
    if (ran) series = SeriesArray(data, bars.high.count, BlockOwner(std::move(block)));
    return py::make_tuple(series, FoundChecks(checks));
}

py::tuple CheckBars(const py::object& high, const py::object& low, const py::array& close) {
    if (high.is_none() != low.is_none())
        throw py::value_error("high and low must both be given or both be None");
    rp::BarChecks checks;
    if (high.is_none()) {
        const Prices c = PricesOf(close, "close");
        py::gil_scoped_release release;
        checks = c.isDouble ? rp::CheckBars<double>(nullptr, nullptr, As<double>(c), c.count)
                            : rp::CheckBars<float>(nullptr, nullptr, As<float>(c), c.count);
    } else {
        const Bars bars = BarsOf(high.cast<py::array>(), low.cast<py::array>(), close);
        py::gil_scoped_release release;
        OnBars(bars, [&](auto h, auto l, auto c) { checks = rp::CheckBars(h, l, c, bars.high.count); });
    }
    return ChecksTuple(checks);
}

// Many securities' passes on `jobs` threads, each taking the next security
// as it finishes one. A security with a bar that has some prices missing
// gets its checks and no pass. Only the checks that found something come
// back, so a clean batch builds no tuple for them.
py::tuple EngineMany(const py::list& securities, int jobs, bool skipMissing) {
    std::vector<Bars> all;
    all.reserve(securities.size());
    for (const py::handle item : securities) {
        const auto triple = item.cast<py::tuple>();
        if (triple.size() != 3) throw py::value_error("each security must be a (high, low, close) tuple");
        all.push_back(
            BarsOf(triple[0].cast<py::array>(), triple[1].cast<py::array>(), triple[2].cast<py::array>()));
    }
    const std::size_t count = all.size();
    // A block for each security's series, so that a result kept alone holds
    // only its own memory (one shared block kept the whole batch alive).
    // Mapped from 64 KiB: the heap would keep the freed blocks of the others
    // resident around the one kept.
    constexpr std::size_t kManyMapFrom = std::size_t{64} << 10;
    std::vector<rp::MemoryBlock> blocks;
    blocks.reserve(count);
    for (std::size_t k = 0; k < count; ++k)
        blocks.emplace_back(EngineFloats(all[k].high.count) * sizeof(float), rp::MemoryBlock::kAnyBytes,
                            kManyMapFrom);
    std::vector<rp::BarChecks> checks(count);
    // Batches of securities, whose passes run side by side in the engine's
    // lanes; each thread takes the next batch and keeps one memory for its
    // batches' bars and stores.
    std::vector<rp::EngineInput> inputs(count);
    for (std::size_t k = 0; k < count; ++k)
        inputs[k] = rp::EngineInput{all[k].high.data,  all[k].low.data,
                                    all[k].close.data, all[k].high.isDouble,
                                    all[k].high.count, static_cast<float*>(blocks[k].data()),
                                    &checks[k]};
    std::vector<std::size_t> batches{0};
    std::size_t largest = 0;
    const auto wanted = static_cast<std::size_t>(std::max(jobs, 1));
    for (std::size_t k = 0; k < count;) {
        const std::size_t end = rp::EngineBatchEnd(inputs.data(), k, count, wanted);
        largest = std::max(largest, rp::EngineManyBytes(inputs.data() + k, end - k));
        batches.push_back(k = end);
    }
    const std::size_t batchCount = batches.size() - 1;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    {
        py::gil_scoped_release release;
        auto work = [&]() {
            try {
                rp::MemoryBlock memory;
                for (std::size_t b; !failed && (b = next++) < batchCount;) {
                    if (!memory) memory = rp::MemoryBlock(largest, rp::MemoryBlock::kAnyBytes);
                    rp::RunEngineMany(inputs.data() + batches[b], batches[b + 1] - batches[b], skipMissing,
                                      static_cast<std::byte*>(memory.data()));
                }
            } catch (...) {
                failed = true;
            }
        };
        const std::size_t threads = std::min(wanted, batchCount);
        std::vector<std::thread> pool;
        try {
            for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
        } catch (...) {
            // Fewer threads than asked for: the ones there finish the work.
        }
        work();
        for (std::thread& thread : pool) thread.join();
    }
    if (failed) throw std::bad_alloc();
    py::list series(count), flagged;
    for (std::size_t k = 0; k < count; ++k) {
        py::object found = FoundChecks(checks[k]);
        if (!found.is_none()) flagged.append(py::make_tuple(k, found));
        if (checks[k].firstPartial >= 0) {
            series[k] = py::none();
            continue;
        }
        auto* data = static_cast<float*>(blocks[k].data());
        series[k] = SeriesArray(data, all[k].high.count, BlockOwner(std::move(blocks[k])));
    }
    return py::make_tuple(series, flagged);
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
        std::fill(result, result + count, std::numeric_limits<float>::quiet_NaN());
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

py::array_t<float> CloseAverage(const py::array& close, std::int64_t n, bool skipRows) {
    const Prices c = PricesOf(close, "close");
    const float period = PeriodArgument(n, "n");
    return ExportResult(c.count, "MYMACLOSE", [&](float* result) {
        return c.isDouble ? rp::RunCloseAverage(As<double>(c), c.count, period, skipRows, result)
                          : rp::RunCloseAverage(As<float>(c), c.count, period, skipRows, result);
    });
}

py::array_t<float> CloseAverageFrom(const py::array& close, std::int64_t n, std::int32_t start,
                                    bool skipRows) {
    const Prices c = PricesOf(close, "close");
    const float period = PeriodArgument(n, "n");
    const std::int32_t validStart = StartArgument(start, c.count);
    return ExportResult(c.count, "MYMAVAR", [&](float* result) {
        return c.isDouble
                   ? rp::RunCloseAverageFrom(As<double>(c), c.count, validStart, period, skipRows, result)
                   : rp::RunCloseAverageFrom(As<float>(c), c.count, validStart, period, skipRows, result);
    });
}

double TimeNativePass(const py::array& high, const py::array& low, const py::array& close, bool warm) {
    const Bars bars = BarsOf(high, low, close);
    if (bars.high.isDouble) throw py::type_error("prices must be float32");
    py::gil_scoped_release release;
    return rp::TimeEnginePass(As<float>(bars.high), As<float>(bars.low), As<float>(bars.close),
                              bars.high.count, warm);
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
    py::dict arguments;
    for (int which = 0; which < rp::kExportCount; ++which) {
        const rp::ExportArgumentsView e = rp::ExportArgumentsOf(which);
        py::tuple rows(static_cast<std::size_t>(e.count));
        for (int r = 0; r < e.count; ++r)
            rows[r] = py::make_tuple(e.row[r].argument, e.row[r].role, e.row[r].kind, e.row[r].least);
        arguments[e.name] = rows;
    }
    m.attr("EXPORT_ARGUMENTS") = arguments;
    m.def(
        "engine", &Engine, py::arg("high"), py::arg("low"), py::arg("close"), py::arg("skip_missing") = false,
        "check_bars and FORZQ2 on a store of this call's own: (an (11, bars) float32 array of the series in "
        "accessor order, or None when a bar has some prices NaN; the checks, or None when they found "
        "nothing). skip_missing leaves rows whose prices are all NaN out of the pass, NaN in every series.");
    m.def(
        "check_bars", &CheckBars, py::arg("high"), py::arg("low"), py::arg("close"),
        "(first bar with some prices NaN or -1, counts, first positions) of the kinds: price of 0 or "
        "less, high below low, close outside high to low, every price NaN. high and low None: closes alone.");
    m.def(
        "engine_many", &EngineMany, py::arg("securities"), py::arg("jobs"), py::arg("skip_missing") = false,
        "check_bars and engine on each (high, low, close) tuple, on jobs threads: (a list of the arrays, "
        "None "
        "where a bar has some prices NaN; a list of (position, checks) of the securities whose checks found "
        "anything).");
    m.def("forecast", &Forecast, py::arg("series"), py::arg("n"), py::arg("start"),
          "FORCAST on a float32 series whose valid part starts at start.");
    m.def("ma_close", &CloseAverage, py::arg("close"), py::arg("n"), py::arg("skip_rows") = false,
          "MYMACLOSE over the closes; skip_rows leaves NaN closes out, NaN in their places.");
    m.def("ma_var", &CloseAverageFrom, py::arg("close"), py::arg("n"), py::arg("start"),
          py::arg("skip_rows") = false, "MYMAVAR over the closes, argument 1 valid from start.");
    m.def(
        "ma_close_lookback", [](std::int64_t n) { return rp::CloseAverageLookback(PeriodArgument(n, "n")); },
        py::arg("n"), "MYMACLOSE_CALC_PREV.");
    m.def(
        "ma_var_lookback",
        [](std::int64_t n) { return rp::CloseAverageFromLookback(PeriodArgument(n, "n")); }, py::arg("n"),
        "MYMAVAR_CALC_PREV.");
    rp::RegisterEngineState(m);
    m.def("_time_native_pass", &TimeNativePass, py::arg("high"), py::arg("low"), py::arg("close"),
          py::arg("warm") = false,
          "Seconds of one engine pass alone over bars built beforehand, on a fresh store or (warm) one grown "
          "by the same pass just before (for the benchmark).");
}

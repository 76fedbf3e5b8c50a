// The package tests' reference: one export call as the chart program makes
// it, through the module-wide store for the engine, on float32 bits read from
// a file, with the return value and the whole result buffer written back as
// raw bits (native byte order).
//
//   rarere_reference engine IN OUT               IN: high, low, close (count floats each)
//   rarere_reference FORCAST N START IN OUT      IN: the series
//   rarere_reference MYMACLOSE N IN OUT          IN: the closes
//   rarere_reference MYMAVAR N START IN OUT      IN: the closes
//   rarere_reference MYMACLOSE_CALC_PREV N       prints the return value
//   rarere_reference MYMAVAR_CALC_PREV N         prints the return value
//
// OUT holds, per result (the engine: FORZQ2 then each accessor in export
// order, whose names go to stdout), the int32 return value and count floats.
// The result buffer starts as quiet NaNs.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/call_record.h"
#include "host/exports.h"

namespace {

using rarere::BarRecord;
using rarere::CallRecord;

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "rarere_reference: %s\n", message.c_str());
    std::exit(2);
}

float Number(const char* text) {
    float value = 0.0f;
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, value);
    if (ec != std::errc() || ptr != end) Fail(std::string("not a number: ") + text);
    return value;
}

std::int32_t Index(const char* text) {
    std::int32_t value = 0;
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, value);
    if (ec != std::errc() || ptr != end) Fail(std::string("not an index: ") + text);
    return value;
}

std::vector<float> ReadFloats(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) Fail(std::string("cannot read ") + path);
    std::vector<float> values;
    float chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, sizeof(float), 4096, file)) > 0)
        values.insert(values.end(), chunk, chunk + got);
    std::fclose(file);
    return values;
}

struct Output {
    std::FILE* file;
    explicit Output(const char* path) : file(std::fopen(path, "wb")) {
        if (file == nullptr) Fail(std::string("cannot write ") + path);
    }
    ~Output() {
        if (std::fclose(file) != 0) Fail("write failed");
    }
    void Write(std::int32_t returned, const std::vector<float>& result) {
        if (std::fwrite(&returned, sizeof returned, 1, file) != 1 ||
            std::fwrite(result.data(), sizeof(float), result.size(), file) != result.size())
            Fail("write failed");
    }
};

std::vector<BarRecord> Bars(const float* high, const float* low, const float* close, std::size_t count) {
    std::vector<BarRecord> bars(count);
    for (std::size_t i = 0; i < count; ++i) {
        bars[i].high = high[i];
        bars[i].low = low[i];
        bars[i].close = close[i];
    }
    return bars;
}

std::vector<float> Unwritten(std::size_t count) {
    return std::vector<float>(count, std::numeric_limits<float>::quiet_NaN());
}

void Engine(const char* in, const char* out) {
    const std::vector<float> prices = ReadFloats(in);
    if (prices.size() % 3 != 0) Fail("engine input must hold three equal arrays");
    const std::size_t count = prices.size() / 3;
    const std::vector<BarRecord> bars = Bars(&prices[0], &prices[count], &prices[2 * count], count);
    CallRecord record{};
    record.barCount = static_cast<std::int32_t>(count);
    record.bars = bars.data();
    record.arg1Start = -1;
    FORZQ2(&record);
    Output output(out);
#define RARERE_REF_ACCESSOR(exportName, series, firstValid) \
    {                                                       \
        std::vector<float> result = Unwritten(count);       \
        record.result = result.data();                      \
        output.Write(exportName(&record), result);          \
        std::printf("%s\n", #series);                       \
    }
    RARERE_ACCESSOR_LIST(RARERE_REF_ACCESSOR)
#undef RARERE_REF_ACCESSOR
}

// FORCAST, MYMACLOSE or MYMAVAR on one input array.
void Indicator(const std::string& name, float period, std::int32_t start, const char* in, const char* out) {
    const std::vector<float> values = ReadFloats(in);
    const std::vector<BarRecord> bars = Bars(values.data(), values.data(), values.data(), values.size());
    std::vector<float> result = Unwritten(values.size());
    const float unreadSeries = 0.0f;
    CallRecord record{};
    record.barCount = static_cast<std::int32_t>(values.size());
    record.bars = bars.data();
    record.result = result.data();
    record.arg1Start = -1;
    std::int32_t returned;
    if (name == "FORCAST") {
        record.arg1 = values.empty() ? &unreadSeries : values.data();
        record.arg1Start = start;
        record.arg2 = &period;
        returned = FORCAST(&record);
    } else if (name == "MYMACLOSE") {
        record.arg1 = &period;
        returned = MYMACLOSE(&record);
    } else {
        record.arg1 = &unreadSeries;
        record.arg1Start = start;
        record.arg2 = &period;
        returned = MYMAVAR(&record);
    }
    Output(out).Write(returned, result);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string command = args.empty() ? "" : args[0];
    if (command == "engine" && args.size() == 3) {
        Engine(argv[2], argv[3]);
    } else if ((command == "FORCAST" || command == "MYMAVAR") && args.size() == 5) {
        Indicator(command, Number(argv[2]), Index(argv[3]), argv[4], argv[5]);
    } else if (command == "MYMACLOSE" && args.size() == 4) {
        Indicator(command, Number(argv[2]), -1, argv[3], argv[4]);
    } else if ((command == "MYMACLOSE_CALC_PREV" || command == "MYMAVAR_CALC_PREV") && args.size() == 2) {
        const float period = Number(argv[2]);
        CallRecord record{};
        record.arg1Start = -1;
        if (command == "MYMACLOSE_CALC_PREV") {
            record.arg1 = &period;
            std::printf("%d\n", MYMACLOSE_CALC_PREV(&record));
        } else {
            record.arg2 = &period;
            std::printf("%d\n", MYMAVAR_CALC_PREV(&record));
        }
    } else {
        Fail(
            "usage: engine IN OUT | FORCAST N START IN OUT | MYMACLOSE N IN OUT | MYMAVAR N START IN OUT | "
            "MYMACLOSE_CALC_PREV N | MYMAVAR_CALC_PREV N");
    }
    return 0;
}

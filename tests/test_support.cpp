#include "test_support.h"

#include <fstream>
#include <sstream>

namespace rarere::testing {

std::vector<BarRecord> RandomWalk(std::uint64_t seed, int count, double scale) {
    std::uint64_t state = seed * 0x9e3779b97f4a7c15ull + 1;
    auto next = [&state] {  // splitmix64: the same numbers on every platform
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return static_cast<double>((z ^ (z >> 31)) >> 11) / 9007199254740992.0;
    };
    std::vector<BarRecord> bars;
    double close = scale;
    for (int i = 0; i < count; ++i) {
        close += (next() - 0.5) * 0.04 * scale;
        if (close < 0.01 * scale) close = 0.01 * scale;
        const double high = close + next() * 0.02 * scale;
        const double low = close - next() * 0.02 * scale;
        bars.push_back(Bar(static_cast<float>(high), static_cast<float>(low), static_cast<float>(close)));
    }
    return bars;
}

std::vector<BarRecord> SampleBars() {
    std::ifstream file(RARERE_SAMPLE_CSV);
    std::string line;
    std::getline(file, line);  // header: date,open,high,low,close,volume
    std::vector<BarRecord> bars;
    while (std::getline(file, line)) {
        std::stringstream fields(line);
        std::string date, open, high, low, close;
        std::getline(fields, date, ',');
        std::getline(fields, open, ',');
        std::getline(fields, high, ',');
        std::getline(fields, low, ',');
        std::getline(fields, close, ',');
        bars.push_back(Bar(std::stof(high), std::stof(low), std::stof(close)));
    }
    return bars;
}

HostCall::HostCall(std::vector<BarRecord> callBars) : bars(std::move(callBars)) {
    std::memset(&record, 0xab, sizeof record);
    result.assign(bars.size(), Untouched());
    record.arg1Start = -1;
}

HostCall& HostCall::NumberArg1(float value) {
    arg1 = {value};
    record.arg1Start = -1;
    return *this;
}

HostCall& HostCall::SeriesArg1(std::vector<float> values, std::int32_t start) {
    arg1 = std::move(values);
    record.arg1Start = start;
    return *this;
}

HostCall& HostCall::NumberArg2(float value) {
    arg2 = {value};
    return *this;
}

HostCall& HostCall::NumberArg3(float value) {
    arg3 = {value};
    return *this;
}

const CallRecord* HostCall::Record() {
    record.barCount = static_cast<std::int32_t>(bars.size());
    record.bars = bars.data();
    record.arg1 = arg1.empty() ? nullptr : arg1.data();
    record.arg2 = arg2.empty() ? nullptr : arg2.data();
    record.arg3 = arg3.empty() ? nullptr : arg3.data();
    record.result = result.data();
    return &record;
}

}  // namespace rarere::testing

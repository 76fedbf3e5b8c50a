/*
 * Builds the bars and call records that the tests hand to the exports. Bars come from a seeded
 * walk or the sample CSV, and a HostCall owns them with the argument and result vectors until
 * Record() links everything into one CallRecord.
 */
#include "test_support.h"

#include <fstream>
#include <sstream>

#include "price_paths.h"

namespace rarere::testing {

std::vector<BarRecord> RandomWalk(std::uint64_t seed, int count, double scale) {
    std::vector<BarRecord> bars;
    for (const paths::PricePoint& p : paths::RandomWalk(seed, count, scale))
        bars.push_back(Bar(p.high, p.low, p.close));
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
        // Date and open are read only to step past them. std::stof throws on a field without a
        // leading number.
        bars.push_back(Bar(std::stof(high), std::stof(low), std::stof(close)));
    }
    return bars;
}

HostCall::HostCall(std::vector<BarRecord> callBars) : bars(std::move(callBars)) {
    // Must precede every field assignment, since it overwrites the whole record.
    std::memset(&record, 0xab, sizeof record);
    result.assign(bars.size(), Untouched());
    record.arg1Start = -1;
}

// A number travels as a one-element vector with start -1, whereas SeriesArg1 passes the caller's
// start.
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
    // An empty vector's data() need not be null, so absence is made explicit.
    record.arg1 = arg1.empty() ? nullptr : arg1.data();
    record.arg2 = arg2.empty() ? nullptr : arg2.data();
    record.arg3 = arg3.empty() ? nullptr : arg3.data();
    record.result = result.data();
    // The record borrows from this object's vectors and is reused by the next Record() call.
    return &record;
}

}  // namespace rarere::testing

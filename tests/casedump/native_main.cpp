// The case runner linked to the module: calls the exports directly.
//   casedump <daily.csv> <out.txt>          writes every case
//   casedump --compare <native> <dll>       compares two outputs
#include <cstdio>
#include <cstring>
#include <vector>

#include "cases.h"
#include "compare.h"
#include "host/exports.h"

namespace {

using ExportFunction = std::int32_t (*)(const rarere::CallRecord*);

// Both macro parameters of the table get CASEDUMP_ADDRESS, so entries of either kind become
// addresses in table order. InvokeNative indexes this array by the Export value, so the enum has
// to keep the same order.
constexpr ExportFunction kExports[] = {
#define CASEDUMP_ADDRESS(name, ...) &::name,
    RARERE_EXPORT_TABLE(CASEDUMP_ADDRESS, CASEDUMP_ADDRESS)
#undef CASEDUMP_ADDRESS
};
// Catches a table and an enum of different lengths, but not a different order.
static_assert(std::size(kExports) == casedump::kExportCount);

std::int32_t InvokeNative(casedump::Export which, const casedump::CaseCall& call) {
    // The extra bar stays junk, and it gives the vector an element to point to even when
    // barsLength is 0.
    std::vector<rarere::BarRecord> bars(call.barsLength + 1);
    casedump::FillJunk(bars.data(), bars.size() * sizeof(rarere::BarRecord));
    for (std::size_t i = 0; i < call.barsLength; ++i) {
        bars[i].high = call.bars[i].high;
        bars[i].low = call.bars[i].low;
        bars[i].close = call.bars[i].close;
    }
    rarere::CallRecord record;
    // The junk has to go in before the assignments below, which overwrite just the fields they
    // name.
    casedump::FillJunk(&record, sizeof record);
    record.barCount = call.barCount;
    record.bars = bars.data();
    record.arg1Start = call.arg1Start;
    record.arg1 = call.arg1;
    record.arg2 = call.arg2;
    record.arg3 = call.arg3;
    record.result = call.result;
    return kExports[static_cast<int>(which)](&record);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--compare") == 0) return casedump::CompareDumps(argv[2], argv[3]);
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: casedump <daily.csv> <out.txt>\n"
                     "       casedump --compare <native.txt> <dll.txt>\n");
        return 2;
    }
    return casedump::DumpCases(InvokeNative, argv[1], argv[2]);
}

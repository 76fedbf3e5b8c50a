// The shared, deterministic list of cases. Every call becomes one output
// line: "<case> <return value> <elements> <result bits in hex ...>", the
// result buffer written out whole, untouched elements showing the fill.
#pragma once

#include <cstdio>
#include <vector>

#include "case_model.h"

namespace casedump {

// Runs every case in a fixed order through `invoke`; `sample` are the daily
// sample bars. The order matters: the first cases see a store that no
// engine pass has touched. Returns the number of lines written.
int RunAllCases(Invoker invoke, const std::vector<Bar>& sample, std::FILE* out);

// RunAllCases on the bars of `csvPath` into the file `outPath`, reporting
// to stderr; the exit status of a runner's main.
int DumpCases(Invoker invoke, const char* csvPath, const char* outPath);

// Fills `bytes` with junk that changes from call to call: the fields no
// export reads hold something other than zeros.
void FillJunk(void* bytes, std::size_t count);

}  // namespace casedump

// The tool's CSV output: comma-separated, a header row, one row per bar
// with its label first; a value the module did not validate is an empty cell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bars.h"
#include "engine_series.h"

namespace rarere::tool {

// label, open, high, low, close, HS, LS, HHS, LLS, US, DS, S1, P0, P1, UPP, UDD
std::string EngineCsv(const Bars& bars, const EngineSeries& series);

// label, `valueName`: the result elements from `firstValid` on.
std::string ResultCsv(const Bars& bars, const std::string& valueName, const std::vector<float>& result,
                      std::int64_t firstValid);

// One cell, quoted when it holds a comma, a quote or a line break.
void AppendCell(std::string& out, const std::string& cell);

}  // namespace rarere::tool

// Differential cases for the fast paths: each fast kernel or pass against
// the literal code it replaces, bit for bit, over random walks, the sample
// bars and adversarial series. Shared by the native gtest suite and the
// Windows runner, which runs them inside the 32-bit build under Wine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/call_record.h"

namespace rarere::fastdiff {

// One line per mismatch found; empty when every output kept its bits.
using Failures = std::vector<std::string>;

std::vector<BarRecord> RandomWalkBars(std::uint64_t seed, int count, double scale);
// Bars that dip for two bars and then rise steadily: S1 switches on at bar 2
// and stays on to the last bar, so the trend-line window spans the pass.
std::vector<BarRecord> LongRunBars(int count);
// The daily sample bars (an empty vector when the file cannot be read).
std::vector<BarRecord> SampleBars(const char* csvPath);

// Every family at the kernel level in effect.
void ForecastCases(Failures& failures, const char* csvPath);
void ForecastLargeIndexCases(Failures& failures);
void CloseAverageCases(Failures& failures, const char* csvPath);
void ExportCases(Failures& failures, const char* csvPath);
void EnginePassCases(Failures& failures, const char* csvPath);

}  // namespace rarere::fastdiff

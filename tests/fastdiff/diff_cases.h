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

// The window kernels a family runs against the literal code.
struct WindowKernels {
    const char* name;
    void (*closeAverages)(const BarRecord* bars, std::int32_t first, std::int32_t end, std::int32_t period,
                          float* result);
    void (*windowEndValues)(const float* series, std::int32_t first, std::int32_t end, std::int32_t n,
                            float* out);
    void (*windowEndValuesConstant)(float sample, std::int32_t first, std::int32_t end, std::int32_t n,
                                    float* out);
};

// The module's kernels at the level in effect.
extern const WindowKernels kDispatchedKernels;
// The same templates at eight lanes built for AVX2 (eight_lanes.h).
extern const WindowKernels kEightLaneKernels;

// Every family at the kernel level in effect; the window families with
// other kernels when given.
void ForecastCases(Failures& failures, const char* csvPath,
                   const WindowKernels& kernels = kDispatchedKernels);
void ForecastLargeIndexCases(Failures& failures, const WindowKernels& kernels = kDispatchedKernels);
void CloseAverageCases(Failures& failures, const char* csvPath,
                       const WindowKernels& kernels = kDispatchedKernels);
void ExportCases(Failures& failures, const char* csvPath);
void EnginePassCases(Failures& failures, const char* csvPath);
// Several securities side by side against each one's pass alone.
void EngineManyCases(Failures& failures, const char* csvPath);

}  // namespace rarere::fastdiff

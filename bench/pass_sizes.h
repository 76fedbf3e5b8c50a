// The bar counts at which the whole pass is timed, natively
// (pass_sizes_bench.cpp) and in the DLL (dll_timing.cpp PASS): where its
// schedule changes (one bar at a time below 2,048 bars, eight stretches
// from 2,368), where the stretches start a multiple of 4 KiB apart
// (262,144, 999,744 and 2^20 bars at four), 1,000,000 and 1,000,512, and
// past the last-level cache up to 4,000,000. A header of its own beside
// the benchmarks, so that pass_sizes_bench.cpp still builds against an
// older tree's bench_bars.h.
#pragma once

namespace rarere::bench {

constexpr int kPassSizes[] = {300,    1000,   2047,   2048,    2368,    3000,    10000,   100000, 150000,
                              200000, 262144, 999744, 1000000, 1000512, 1048576, 2000000, 4000000};

}  // namespace rarere::bench

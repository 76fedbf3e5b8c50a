// EightLanes: eight doubles in a GCC generic vector, each operation acting
// on every lane as the scalar double operation would. Compiled for AVX2, it
// runs as pairs of 256-bit operations; the kernels above it are the same
// templates the AVX-512 level instantiates with Avx512Lanes.
#include "eight_lanes.h"

// Eight doubles are a 512-bit vector: returned by value from functions of
// internal linkage only, so the calling convention GCC warns about never
// meets another compiler's code.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <algorithm>
#include <cstring>
#include <immintrin.h>

#include "simd/lanes.h"

#include "simd/avx2_target_begin.h"

#include "math/exact_sums_sse41.h"
#include "averages/close_average_kernels.h"
#include "math/window_fit_kernels.h"

namespace rarere::fastdiff {
namespace {

typedef double D8 __attribute__((vector_size(64)));
typedef float F8 __attribute__((vector_size(32)));
typedef float F4 __attribute__((vector_size(16)));

struct EightLanes {
    using D = D8;
    static constexpr int kWidth = 8;
    static D Set(double v) { return D{v, v, v, v, v, v, v, v}; }  // keeps the sign of a zero
    static D Iota(double base) {
        return D{base, base + 1.0, base + 2.0, base + 3.0, base + 4.0, base + 5.0, base + 6.0, base + 7.0};
    }
    static D Add(D a, D b) { return a + b; }
    static D Sub(D a, D b) { return a - b; }
    static D Mul(D a, D b) { return a * b; }
    static D Div(D a, D b) { return a / b; }
    static D WidenFloats(const float* p) {
        F8 floats;
        std::memcpy(&floats, p, sizeof floats);
        return __builtin_convertvector(floats, D);
    }
    static D LoadDoubles(const double* p) {
        D v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static void StoreDoubles(double* p, D v) { std::memcpy(p, &v, sizeof v); }
    static D RoundToFloat(D v) { return __builtin_convertvector(__builtin_convertvector(v, F8), D); }
    static void StoreFloats(float* p, D v) {
        const F8 floats = __builtin_convertvector(v, F8);
        std::memcpy(p, &floats, sizeof floats);
    }
    static D InclusiveSums(D v) {
        const D zero{};
        v += __builtin_shufflevector(zero, v, 0, 8, 9, 10, 11, 12, 13, 14);
        v += __builtin_shufflevector(zero, v, 0, 1, 8, 9, 10, 11, 12, 13);
        return v + __builtin_shufflevector(zero, v, 0, 1, 2, 3, 8, 9, 10, 11);
    }
    static D BroadcastLast(D v) { return __builtin_shufflevector(v, v, 7, 7, 7, 7, 7, 7, 7, 7); }
    static D WidenLanes(__m128 low, __m128 high) {
        const F8 floats = __builtin_shufflevector(reinterpret_cast<F4>(low), reinterpret_cast<F4>(high), 0, 1,
                                                  2, 3, 4, 5, 6, 7);
        return __builtin_convertvector(floats, D);
    }
    static void IncludeMagnitudes(__m128i& largest, __m128i& smallestNonzero, __m128 values) {
        IncludeInLanesSse41(largest, smallestNonzero, values);
    }
};

}  // namespace

void CloseAveragesEightLanes(const BarRecord* bars, std::int32_t first, std::int32_t end, std::int32_t period,
                             float* result) {
    CloseAveragesLanes<EightLanes>(bars, first, end, period, result);
}

// As WindowEndValues: a window of fewer than two samples gives 0.0.
void WindowEndValuesEightLanes(const float* series, std::int32_t first, std::int32_t end, std::int32_t n,
                               float* out) {
    if (first >= end) return;
    if (n < 2) return std::fill(out + first, out + end, 0.0f);
    SeriesEndValuesLanes<EightLanes>(series, first, end, n, out + first);
}

void WindowEndValuesConstantEightLanes(float sample, std::int32_t first, std::int32_t end, std::int32_t n,
                                       float* out) {
    if (first >= end) return;
    if (n < 2) return std::fill(out + first, out + end, 0.0f);
    FitEndValuesLanes<EightLanes>(ConstantSamples{sample}, first, end, n, out + first);
}

}  // namespace rarere::fastdiff

#include "simd/avx2_target_end.h"

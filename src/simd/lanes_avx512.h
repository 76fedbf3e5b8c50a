// The lane types at AVX-512 width: Avx512VectorLanes, GCC vector types of
// eight lanes, eight doubles to a 512-bit register and eight floats to a
// 256-bit one, with their conversions.
//
// Include this only after simd/avx512_target_begin.h: everything here is
// compiled for AVX-512 and has internal linkage.
#pragma once

#include <immintrin.h>

#include "simd/vector_lanes.h"

namespace rarere {
namespace {

struct Avx512VectorLanes : VectorLanes<8> {
    // One vcvtps2pd and one vcvtpd2ps: GCC 12 lowers __builtin_convertvector
    // between eight floats and eight doubles as two halves. The forms under
    // a full mask are the same instructions; their zero source, unlike the
    // undefined one of the plain forms, raises no warning.
    static RARERE_LANES_INLINE D Wide(F v) {
        return reinterpret_cast<D>(_mm512_mask_cvtps_pd(_mm512_setzero_pd(), 0xff, reinterpret_cast<__m256>(v)));
    }
    static RARERE_LANES_INLINE F Narrow(D v) {
        return reinterpret_cast<F>(_mm512_mask_cvtpd_ps(_mm256_setzero_ps(), 0xff, reinterpret_cast<__m512d>(v)));
    }
};

}  // namespace
}  // namespace rarere

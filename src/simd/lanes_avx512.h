// The conversions of VectorLanes<8> at AVX-512: eight doubles to a 512-bit
// register, eight floats to a 256-bit one.
//
// Include this only after simd/avx512_target_begin.h, and never in the same
// file as simd/lanes8_avx2.h: everything here is compiled for AVX-512 and
// has internal linkage.
#pragma once

#include <immintrin.h>

#include "simd/vector_lanes.h"

namespace rarere {
namespace {

// One vcvtps2pd and one vcvtpd2ps: GCC 12 lowers __builtin_convertvector
// between eight floats and eight doubles as two halves. The forms under a
// full mask are the same instructions; their zero source, unlike the
// undefined one of the plain forms, raises no warning.
RARERE_LANES_INLINE D8 Wide(F8 v) {
    return reinterpret_cast<D8>(_mm512_mask_cvtps_pd(_mm512_setzero_pd(), 0xff, reinterpret_cast<__m256>(v)));
}
RARERE_LANES_INLINE F8 Narrow(D8 v) {
    return reinterpret_cast<F8>(_mm512_mask_cvtpd_ps(_mm256_setzero_ps(), 0xff, reinterpret_cast<__m512d>(v)));
}

}  // namespace
}  // namespace rarere

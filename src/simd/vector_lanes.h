// GCC vector types of N lanes for code that holds floats, doubles and masks
// side by side: one element a lane, a float lane beside a double lane of the
// same index. Every operation on them acts on each lane as the scalar
// operation would, so code written over VectorLanes<N> gives the same bits
// at every N. The conversions between floats and doubles, Wide and Narrow,
// which GCC lowers poorly, come from the header of each instruction set
// (lanes_avx2.h, lanes8_avx2.h, lanes_avx512.h): include one of them before
// the code that uses them.
//
// Include this only inside a target region: everything here has internal
// linkage.
#pragma once

#include <cstdint>

namespace rarere {
namespace {

#define RARERE_LANES_INLINE inline __attribute__((always_inline))

template <int N>
struct VectorLanes {
    static constexpr int kCount = N;
    typedef float F __attribute__((vector_size(4 * N)));
    typedef double D __attribute__((vector_size(8 * N)));
    typedef std::int32_t I __attribute__((vector_size(4 * N)));
    typedef std::int64_t L __attribute__((vector_size(8 * N)));

    static RARERE_LANES_INLINE D Splat(double v) { return D{} + v; }
    static RARERE_LANES_INLINE F SplatF(float v) { return F{} + v; }
    static RARERE_LANES_INLINE I SplatI(std::int32_t v) { return I{} + v; }
};

// The floats and doubles of four and of eight lanes, whose conversions the
// header of each instruction set defines.
using F4 = VectorLanes<4>::F;
using D4 = VectorLanes<4>::D;
using I4 = VectorLanes<4>::I;
using L4 = VectorLanes<4>::L;
using F8 = VectorLanes<8>::F;
using D8 = VectorLanes<8>::D;

// The lane count of a vector of 4-byte and of 8-byte elements.
template <class T>
constexpr int kLanesOf4 = static_cast<int>(sizeof(T) / 4);
template <class T>
constexpr int kLanesOf8 = static_cast<int>(sizeof(T) / 8);

template <class I>
RARERE_LANES_INLINE typename VectorLanes<kLanesOf4<I>>::D WideIndex(I v) {
    return __builtin_convertvector(v, typename VectorLanes<kLanesOf4<I>>::D);
}
template <class I>
RARERE_LANES_INLINE typename VectorLanes<kLanesOf4<I>>::L WideMask(I m) {
    return __builtin_convertvector(m, typename VectorLanes<kLanesOf4<I>>::L);
}
template <class L>
RARERE_LANES_INLINE typename VectorLanes<kLanesOf8<L>>::I NarrowMask(L m) {
    return __builtin_convertvector(m, typename VectorLanes<kLanesOf8<L>>::I);
}
// a where the mask lane is all ones, b where it is zero: a blend, no branch.
template <class M, class T>
RARERE_LANES_INLINE T Pick(M m, T a, T b) {
    return m ? a : b;
}

}  // namespace
}  // namespace rarere

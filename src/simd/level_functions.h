// One build of a kernel per level, and the build the level in effect picks:
// each family lists its builds once, in a table, instead of switching on
// the level wherever it calls one. Every build gives the same bits, so the
// choice only changes the speed.
#pragma once

#include "simd/cpu_level.h"

namespace rarere {

template <class Function>
struct LevelFunctions {
    Function scalar, sse2, avx2, avx512;
};

template <class Function>
Function ForActiveLevel(const LevelFunctions<Function>& builds) {
    switch (ActiveKernelLevel()) {
    case KernelLevel::Avx512:
        return builds.avx512;
    case KernelLevel::Avx2:
        return builds.avx2;
    case KernelLevel::Sse2:
        return builds.sse2;
    case KernelLevel::Scalar:
        break;
    }
    return builds.scalar;
}

}  // namespace rarere

// RARERE_FUZZ_LEVEL (scalar, sse2, avx2 or avx512) holds the fuzz targets at
// one kernel level, so that a long run can be spent at the widest one. Read
// by the fuzz targets only: the module itself reads no environment.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "simd/cpu_level.h"

namespace rarere::fuzz {

// The level named in RARERE_FUZZ_LEVEL, capped at the one this processor
// has (said once on stderr); false when the variable is not set.
inline bool HeldKernelLevel(KernelLevel& level) {
    static const int held = [] {
        const char* text = std::getenv("RARERE_FUZZ_LEVEL");
        if (text == nullptr) return -1;
        static constexpr const char* kNames[] = {"scalar", "sse2", "avx2", "avx512"};
        for (int k = 0; k < 4; ++k) {
            if (std::strcmp(text, kNames[k]) != 0) continue;
            const KernelLevel supported = SupportedKernelLevel();
            if (static_cast<int>(supported) < k) {
                std::fprintf(stderr, "RARERE_FUZZ_LEVEL=%s: not supported on this processor, held at %s\n",
                             text, KernelLevelName(supported));
                return static_cast<int>(supported);
            }
            return k;
        }
        std::fprintf(stderr, "RARERE_FUZZ_LEVEL=%s: not one of scalar, sse2, avx2, avx512\n", text);
        std::abort();
    }();
    if (held < 0) return false;
    level = static_cast<KernelLevel>(held);
    return true;
}

}  // namespace rarere::fuzz

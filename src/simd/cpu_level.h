// Which vector width the window kernels run at. Every level performs the
// same double operations in the same order for each bar, so the level only
// changes the speed, never a bit of the results.
#pragma once

namespace rarere {

enum class KernelLevel : int {
    Scalar = 0,  // one bar at a time
    Sse2 = 1,    // two bars per 128-bit register: the baseline of every build
    Avx2 = 2,    // four bars per 256-bit register, when the processor and OS allow
    Avx512 = 3,  // 512-bit registers and opmasks (F, DQ, BW, VL), when the processor and OS allow
};

// The widest level this processor and operating system support.
KernelLevel SupportedKernelLevel();

// The level the kernels use now: the supported one unless forced lower.
KernelLevel ActiveKernelLevel();

// Forces a level (for tests and benchmarks), capped at the supported one;
// returns the level in effect. Internal only: the DLL does not export it.
KernelLevel SetKernelLevel(KernelLevel requested);

// True when the level in effect is at least `level`.
inline bool KernelLevelAtLeast(KernelLevel level) {
    return static_cast<int>(ActiveKernelLevel()) >= static_cast<int>(level);
}

// The level's name as processors document it, for reports and messages.
const char* KernelLevelName(KernelLevel level);

}  // namespace rarere

#include "simd/cpu_level.h"

#include <atomic>
#include <cpuid.h>
#include <cstdint>

namespace rarere {
namespace {

constexpr int kUnresolved = -1;

// Constant-initialised, lock-free: the classic indicators may run on any
// thread, and at worst two threads detect the same value at once.
std::atomic<int> activeLevel{kUnresolved};

// The OS must save the upper halves of the 256-bit registers (XCR0 bits 1
// and 2) before AVX code may run, whatever CPUID says about the core.
std::uint64_t ExtendedControlRegister0() {
    std::uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

KernelLevel DetectLevel() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return KernelLevel::Scalar;
    const bool sse2 = (edx & bit_SSE2) != 0;
    if (!sse2) return KernelLevel::Scalar;
    const bool osSavesAvx = (ecx & bit_OSXSAVE) != 0 && (ecx & bit_AVX) != 0 &&
                            (ExtendedControlRegister0() & 0x6) == 0x6;
    if (!osSavesAvx) return KernelLevel::Sse2;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return KernelLevel::Sse2;
    return (ebx & bit_AVX2) != 0 ? KernelLevel::Avx2 : KernelLevel::Sse2;
}

}  // namespace

KernelLevel SupportedKernelLevel() { return DetectLevel(); }

KernelLevel ActiveKernelLevel() {
    int level = activeLevel.load(std::memory_order_relaxed);
    if (level == kUnresolved) {
        level = static_cast<int>(DetectLevel());
        activeLevel.store(level, std::memory_order_relaxed);
    }
    return static_cast<KernelLevel>(level);
}

KernelLevel SetKernelLevel(KernelLevel requested) {
    const KernelLevel supported = DetectLevel();
    const KernelLevel level =
        static_cast<int>(requested) < static_cast<int>(supported) ? requested : supported;
    activeLevel.store(static_cast<int>(level), std::memory_order_relaxed);
    return level;
}

}  // namespace rarere

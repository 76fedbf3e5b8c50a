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

// XCR0 says which register state the OS saves on a context switch: bit 1
// SSE, bit 2 the upper halves of the 256-bit registers, bit 5 the opmasks,
// bits 6 and 7 the upper halves of ZMM0-15 and all of ZMM16-31. A level may
// run only when the OS saves every register it touches, whatever CPUID says
// about the core.
constexpr std::uint64_t kXcr0Avx = 0x6;
constexpr std::uint64_t kXcr0Avx512 = 0xe6;

std::uint64_t ExtendedControlRegister0() {
    std::uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

// CPUID leaf 1: EDX bit 26 SSE2, ECX bit 27 OSXSAVE and bit 28 AVX; leaf 7
// EBX: AVX2 (5), AVX-512 F (16), DQ (17), BW (30), VL (31).
constexpr std::uint32_t kLeaf1EdxSse2 = 1u << 26;
constexpr std::uint32_t kLeaf1EcxOsxsave = 1u << 27;
constexpr std::uint32_t kLeaf1EcxAvx = 1u << 28;
constexpr std::uint32_t kLeaf7Avx2 = 1u << 5;
constexpr std::uint32_t kLeaf7Avx512 = (1u << 16) | (1u << 17) | (1u << 30) | (1u << 31);

KernelLevel DetectLevel() {
    CpuFeatureBits bits;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return KernelLevel::Scalar;
    bits.leaf1Ecx = ecx;
    bits.leaf1Edx = edx;
    // xgetbv exists only where OSXSAVE says the OS enabled it.
    if ((ecx & kLeaf1EcxOsxsave) != 0) bits.xcr0 = ExtendedControlRegister0();
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) bits.leaf7Ebx = ebx;
    return LevelFromFeatureBits(bits);
}

}  // namespace

KernelLevel LevelFromFeatureBits(const CpuFeatureBits& bits) {
    if ((bits.leaf1Edx & kLeaf1EdxSse2) == 0) return KernelLevel::Scalar;
    const bool osSavesAvx = (bits.leaf1Ecx & kLeaf1EcxOsxsave) != 0 && (bits.leaf1Ecx & kLeaf1EcxAvx) != 0 &&
                            (bits.xcr0 & kXcr0Avx) == kXcr0Avx;
    if (!osSavesAvx || (bits.leaf7Ebx & kLeaf7Avx2) == 0) return KernelLevel::Sse2;
    const bool avx512 =
        (bits.leaf7Ebx & kLeaf7Avx512) == kLeaf7Avx512 && (bits.xcr0 & kXcr0Avx512) == kXcr0Avx512;
    return avx512 ? KernelLevel::Avx512 : KernelLevel::Avx2;
}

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

const char* KernelLevelName(KernelLevel level) {
    switch (level) {
    case KernelLevel::Scalar:
        return "scalar";
    case KernelLevel::Sse2:
        return "SSE2";
    case KernelLevel::Avx2:
        return "AVX2";
    case KernelLevel::Avx512:
        return "AVX-512";
    }
    return "unknown";
}

}  // namespace rarere

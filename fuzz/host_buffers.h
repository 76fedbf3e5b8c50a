// Host memory the way a careful fuzzer hands it out: every array allocated
// with exactly its size, so AddressSanitizer reports a single element read
// or written past its end, and a result buffer that may carry guard
// elements before and after the part the module is given.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace rarere::fuzz {

template <typename T>
struct ExactArray {
    T* data = nullptr;
    std::int64_t count = 0;
    bool present = false;

    ExactArray() = default;
    ExactArray(const ExactArray&) = delete;
    ExactArray& operator=(const ExactArray&) = delete;
    ~ExactArray() { std::free(data); }

    // malloc(0) still gives a distinct block, so even an empty array has an
    // address that the sanitizer guards.
    void Allocate(std::int64_t elements) {
        std::free(data);
        count = elements < 0 ? 0 : elements;
        data = static_cast<T*>(std::malloc(static_cast<std::size_t>(count) * sizeof(T)));
        if (data == nullptr) std::abort();
        present = true;
    }
    const T* Pointer() const { return present ? data : nullptr; }
};

// A NaN with an index-dependent payload: no export computes it, and the two
// variants differ at every element, so a run with each shows which elements
// were written.
inline std::uint32_t FillBits(std::int64_t index, int variant) {
    const auto mixed = static_cast<std::uint32_t>(static_cast<std::uint64_t>(index) * 2654435761u);
    return (variant == 0 ? 0x7fc00000u : 0xffc00000u) | (mixed >> 10 & 0x3fffffu);
}

struct ResultBuffer {
    static constexpr std::int64_t kGuard = 4;
    float* base = nullptr;
    std::int64_t count = 0;
    std::int64_t guard = 0;

    ResultBuffer() = default;
    ResultBuffer(const ResultBuffer&) = delete;
    ResultBuffer& operator=(const ResultBuffer&) = delete;
    ~ResultBuffer() { std::free(base); }

    void Allocate(std::int64_t elements, bool guarded) {
        std::free(base);
        count = elements < 0 ? 0 : elements;
        guard = guarded ? kGuard : 0;
        base = static_cast<float*>(std::malloc(static_cast<std::size_t>(count + 2 * guard) * sizeof(float)));
        if (base == nullptr) std::abort();
    }
    float* Host() const { return base + guard; }
    std::uint32_t Bits(std::int64_t index) const {
        std::uint32_t bits;
        std::memcpy(&bits, base + guard + index, sizeof bits);
        return bits;
    }
    void Fill(int variant) {
        for (std::int64_t i = -guard; i < count + guard; ++i) {
            const std::uint32_t bits = FillBits(i, variant);
            std::memcpy(base + guard + i, &bits, sizeof bits);
        }
    }
};

}  // namespace rarere::fuzz

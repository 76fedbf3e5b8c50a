/*
 * Pairs a zeroing allocation with its matching release on the platform's heap and hands both out
 * as one seam.
 */
#include "host/heap.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace rarere {
namespace {

#if defined(_WIN32)
void* AllocateZeroed(std::size_t bytes) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes); }
void Release(void* block) {
    // An absent array is null and is skipped here; free does the same by itself.
    if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}
#else
void* AllocateZeroed(std::size_t bytes) { return std::calloc(1, bytes); }
void Release(void* block) { std::free(block); }
#endif

constexpr HeapSeam kProcessHeap{AllocateZeroed, Release};

}  // namespace

const HeapSeam& ProcessHeap() { return kProcessHeap; }

}  // namespace rarere

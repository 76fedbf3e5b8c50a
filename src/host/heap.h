// The one seam through which the module takes memory: the series store's
// arrays. Tests put in a seam of their own to make a chosen allocation fail.
#pragma once

#include <cstddef>

namespace rarere {

struct HeapSeam {
    // Zero-filled block of `bytes`, or null when it cannot be had.
    void* (*allocateZeroed)(std::size_t bytes);
    void (*release)(void* block);
};

// The process heap (HeapAlloc on Windows, the C runtime heap elsewhere).
const HeapSeam& ProcessHeap();

}  // namespace rarere

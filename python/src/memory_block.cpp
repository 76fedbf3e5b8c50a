#include "memory_block.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace rarere::python {
namespace {

constexpr std::size_t kMapFrom = std::size_t{2} << 20;

}  // namespace

MemoryBlock::MemoryBlock(std::size_t bytes, Fill fill) : bytes_(bytes) {
#if defined(__linux__)
    if (bytes >= kMapFrom) {
        void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
        madvise(mapped, bytes, MADV_HUGEPAGE);  // advice only: without huge pages it still works  // advice
                                                // only: without huge pages it still works
        data_ = mapped;
        mapped_ = true;
        return;
    }
#endif
    data_ = fill == kZeroed ? std::calloc(bytes + 1, 1) : std::malloc(bytes + 1);
    if (data_ == nullptr) throw std::bad_alloc();
}

MemoryBlock& MemoryBlock::operator=(MemoryBlock&& other) noexcept {
    if (this != &other) {
        Free(data_, bytes_, mapped_);
        data_ = other.data_;
        bytes_ = other.bytes_;
        mapped_ = other.mapped_;
        other.data_ = nullptr;
        other.bytes_ = 0;
        other.mapped_ = false;
    }
    return *this;
}

void* MemoryBlock::Release(std::size_t& bytes, bool& mapped) {
    void* data = data_;
    bytes = bytes_;
    mapped = mapped_;
    data_ = nullptr;
    bytes_ = 0;
    mapped_ = false;
    return data;
}

void MemoryBlock::Free(void* data, std::size_t bytes, bool mapped) {
    if (data == nullptr) return;
#if defined(__linux__)
    if (mapped) {
        munmap(data, bytes);
        return;
    }
#endif
    (void)bytes;
    (void)mapped;
    std::free(data);
}

}  // namespace rarere::python

#include "memory_block.h"

#include <cstdlib>
#include <mutex>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace rarere::python {
namespace {

// The last block freed, up to kSpareMost bytes, for the next call that
// fits in it: results are freed and asked for again call after call, and
// memory the allocator has just handed back to the system costs a page
// fault for every 4 KiB touched again. One block for the process, so that
// what is kept between calls stays small.
constexpr std::size_t kSpareMost = std::size_t{4} << 20;

struct Spare {
    std::mutex lock;
    void* data = nullptr;
    std::size_t bytes = 0;
    bool mapped = false;
};

Spare& TheSpare() {
    static Spare spare;
    return spare;
}

void ReleaseNow(void* data, std::size_t bytes, bool mapped) {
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

}  // namespace

MemoryBlock::MemoryBlock(std::size_t bytes, Fill fill, std::size_t mapFrom) : bytes_(bytes) {
    if (fill == kAnyBytes && bytes <= kSpareMost) {
        Spare& spare = TheSpare();
        std::lock_guard<std::mutex> hold(spare.lock);
        // A spare at most twice the size: a small call does not hold a large block.
        if (spare.data != nullptr && spare.bytes >= bytes && spare.bytes / 2 <= bytes) {
            data_ = spare.data;
            bytes_ = spare.bytes;
            mapped_ = spare.mapped;
            spare.data = nullptr;
            return;
        }
    }
#if defined(__linux__)
    if (bytes >= mapFrom) {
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
    if (bytes <= kSpareMost) {
        Spare& spare = TheSpare();
        std::lock_guard<std::mutex> hold(spare.lock);
        if (spare.data == nullptr) {
            spare.data = data;
            spare.bytes = bytes;
            spare.mapped = mapped;
            return;
        }
    }
    ReleaseNow(data, bytes, mapped);
}

}  // namespace rarere::python

// Memory for results and a call's records. Large blocks are mapped afresh
// and marked for huge pages: the kernel then zeroes and maps 2 MiB a fault
// instead of 4 KiB, which for a million bars' series is most of the time a
// call spends outside the pass; unmapping returns them to the system at
// once. Small ones come from the heap, zero-filled only when asked: the
// engine pass writes every element it delivers, so its arrays need none.
#pragma once

#include <cstddef>

namespace rarere::python {

class MemoryBlock {
public:
    MemoryBlock() = default;
    enum Fill : bool { kAnyBytes = false, kZeroed = true };
    // Blocks of mapFrom bytes or more are mapped (on Linux); by default 2 MiB.
    MemoryBlock(std::size_t bytes, Fill fill, std::size_t mapFrom = kMapFrom);  // throws std::bad_alloc
    static constexpr std::size_t kMapFrom = std::size_t{2} << 20;
    MemoryBlock(MemoryBlock&& other) noexcept { *this = static_cast<MemoryBlock&&>(other); }
    MemoryBlock& operator=(MemoryBlock&& other) noexcept;
    ~MemoryBlock() { Free(data_, bytes_, mapped_); }

    void* data() const { return data_; }
    std::size_t bytes() const { return bytes_; }
    explicit operator bool() const { return data_ != nullptr; }

    // Gives up the memory, to be freed with MemoryBlock::Free(data, bytes, mapped),
    // which keeps the last block freed of up to 4 MiB for the next one asked for.
    void* Release(std::size_t& bytes, bool& mapped);
    static void Free(void* data, std::size_t bytes, bool mapped);

private:
    void* data_ = nullptr;
    std::size_t bytes_ = 0;
    bool mapped_ = false;
};

}  // namespace rarere::python

// Host buffers that sit against an inaccessible page, so that one byte read
// or written past their end (or before their start) faults at once.
#pragma once

#include <cstddef>

namespace wintest {

enum class GuardSide { After, Before };

class GuardedBuffer {
public:
    // `bytes` placed so that they end exactly where a no-access page begins
    // (After) or begin exactly where one ends (Before). Zero bytes give a
    // pointer to the guard page itself.
    GuardedBuffer(std::size_t bytes, GuardSide side);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    unsigned char* data() { return data_; }
    std::size_t size() const { return bytes_; }
    // The host's bars, arguments and record: the module may only read them.
    void MakeReadOnly();

private:
    unsigned char* base_ = nullptr;
    std::size_t reserved_ = 0;
    unsigned char* data_ = nullptr;
    std::size_t bytes_ = 0;
    std::size_t dataPages_ = 0;
};

// A page nobody may touch: the pointer for data an export must not read.
const float* NoAccessPage();

std::size_t PageSize();

}  // namespace wintest

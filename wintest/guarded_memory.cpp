/*
 * Reserves a buffer as whole pages between two no-access guard pages and pushes the data against
 * one of them. A failed allocation ends the process with status 3, so a constructed buffer has
 * memory behind it.
 */
#include "guarded_memory.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace wintest {

std::size_t PageSize() {
    static const std::size_t size = [] {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return static_cast<std::size_t>(info.dwPageSize);
    }();
    return size;
}

GuardedBuffer::GuardedBuffer(std::size_t bytes, GuardSide side) : bytes_(bytes) {
    const std::size_t page = PageSize();
    dataPages_ = (bytes + page - 1) / page;
    reserved_ = (dataPages_ + 2) * page;  // a guard page on either side
    base_ = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, reserved_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (base_ == nullptr) {
        std::printf("FAIL: VirtualAlloc of %zu bytes failed\n", reserved_);
        std::exit(3);
    }
    DWORD old;
    VirtualProtect(base_, page, PAGE_NOACCESS, &old);
    VirtualProtect(base_ + (dataPages_ + 1) * page, page, PAGE_NOACCESS, &old);
    // Example with 4096-byte pages: 100 bytes After take one data page, and data_ is base_ + 8192
    // - 100, so byte 100 is the first of the rear guard page.
    data_ = side == GuardSide::Before ? base_ + page : base_ + (dataPages_ + 1) * page - bytes;
}

GuardedBuffer::~GuardedBuffer() { VirtualFree(base_, 0, MEM_RELEASE); }

void GuardedBuffer::MakeReadOnly() {
    // With no data pages the address below is the rear guard page, which must stay inaccessible.
    if (dataPages_ == 0) return;
    DWORD old;
    VirtualProtect(base_ + PageSize(), dataPages_ * PageSize(), PAGE_READONLY, &old);
}

const float* NoAccessPage() {
    static void* const page = VirtualAlloc(nullptr, PageSize(), MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
    return static_cast<const float*>(page);
}

}  // namespace wintest

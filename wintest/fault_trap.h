// Runs a call so that a hardware exception inside it (an access violation
// at a guard page, a misaligned SSE access ...) comes back as a report
// instead of ending the process.
#pragma once

#include <windows.h>

#include <string>

namespace wintest {

struct Fault {
    DWORD code = 0;
    std::uintptr_t address = 0;  // where the faulting instruction is
    ULONG_PTR accessKind = 0;    // access violation: 0 read, 1 write, 8 execute
    ULONG_PTR dataAddress = 0;   // access violation: the address touched
};

// Calls body(context); false when it raised an exception, described in `fault`.
bool RunTrapped(void (*body)(void*), void* context, Fault& fault);

template <class Body>
bool Trapped(Body&& body, Fault& fault) {
    return RunTrapped([](void* p) { (*static_cast<Body*>(p))(); }, &body, fault);
}

std::string DescribeFault(const Fault& fault);

}  // namespace wintest

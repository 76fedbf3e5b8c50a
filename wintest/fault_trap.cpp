#include "fault_trap.h"

#include <cstdio>
#include <cstring>

namespace wintest {
namespace {

void* resumePoint[5];  // __builtin_setjmp buffer: frame, resume address, stack
volatile bool armed = false;
Fault lastFault;

// Entered instead of the faulting instruction's successor, on whatever
// stack the export left: realign, then jump back to RunTrapped's frame.
__attribute__((noinline, noreturn, force_align_arg_pointer)) void ResumeAfterFault() {
    __builtin_longjmp(resumePoint, 1);
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* info) {
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    // Only errors (severity 11); informational exceptions pass on.
    if (!armed || (code & 0xc0000000u) != 0xc0000000u) return EXCEPTION_CONTINUE_SEARCH;
    armed = false;
    lastFault = Fault{};
    lastFault.code = code;
    lastFault.address = reinterpret_cast<std::uintptr_t>(info->ExceptionRecord->ExceptionAddress);
    if (code == EXCEPTION_ACCESS_VIOLATION && info->ExceptionRecord->NumberParameters >= 2) {
        lastFault.accessKind = info->ExceptionRecord->ExceptionInformation[0];
        lastFault.dataAddress = info->ExceptionRecord->ExceptionInformation[1];
    }
    CONTEXT* context = info->ContextRecord;
    context->Esp = ((context->Esp - 256) & ~DWORD{15}) - 4;  // as if just called
    context->Eip = reinterpret_cast<DWORD>(&ResumeAfterFault);
    return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

bool RunTrapped(void (*body)(void*), void* context, Fault& fault) {
    static PVOID handler = AddVectoredExceptionHandler(1, OnException);
    (void)handler;
    // Traps nest: the enclosing one resumes again once this one is done.
    void* enclosing[5];
    std::memcpy(enclosing, resumePoint, sizeof resumePoint);
    volatile const bool enclosingArmed = armed;
    volatile bool completed = false;
    if (__builtin_setjmp(resumePoint) == 0) {
        armed = true;
        body(context);
        completed = true;
    } else {
        fault = lastFault;
    }
    std::memcpy(resumePoint, enclosing, sizeof resumePoint);
    armed = enclosingArmed;
    return completed;
}

std::string DescribeFault(const Fault& fault) {
    char text[160];
    if (fault.code == EXCEPTION_ACCESS_VIOLATION) {
        const char* kind = fault.accessKind == 0   ? "read of"
                           : fault.accessKind == 1 ? "write to"
                                                   : "execute at";
        std::snprintf(text, sizeof text, "access violation: %s 0x%08lx (instruction at 0x%08lx)", kind,
                      static_cast<unsigned long>(fault.dataAddress),
                      static_cast<unsigned long>(fault.address));
    } else {
        std::snprintf(text, sizeof text, "exception 0x%08lx at 0x%08lx",
                      static_cast<unsigned long>(fault.code), static_cast<unsigned long>(fault.address));
    }
    return text;
}

}  // namespace wintest

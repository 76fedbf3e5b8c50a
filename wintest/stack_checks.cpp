// Each export must remove its 4-byte argument (stdcall), keep the
// registers the caller relies on, and work from a stack that is only
// 4-byte aligned, as hosts built with other compilers call it.
#include <cstring>
#include <vector>

#include "check.h"
#include "fault_trap.h"
#include "groups.h"
#include "host_data.h"
#include "module.h"

namespace wintest {
namespace {

struct StackProbe {
    std::uint32_t espBeforePush;
    std::uint32_t espAfterReturn;
    std::uint32_t ebx, esi, edi;  // after the call
};

constexpr std::uint32_t kEbx = 0x5eb05eb0u, kEsi = 0x51515151u, kEdi = 0xd1d1d1d1u;

}  // namespace
}  // namespace wintest

// int32_t CallAtStackOffset(ExportFunction fn, const void* record,
//                           uint32_t offset, StackProbe* probe)
// Calls fn(record) with esp = offset (mod 16) at the call instruction,
// noting esp just before the argument is pushed and just after fn returns.
extern "C" std::int32_t CallAtStackOffset(wintest::ExportFunction fn, const void* record,
                                          std::uint32_t offset, wintest::StackProbe* probe);
asm(R"(
    .text
    .globl _CallAtStackOffset
_CallAtStackOffset:
    pushl %ebp
    movl  %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl  8(%ebp), %eax
    movl  12(%ebp), %ecx
    movl  16(%ebp), %edx
    andl  $-16, %esp
    subl  $28, %esp
    addl  %edx, %esp          # esp = offset + 4 (mod 16): after the push, offset
    movl  20(%ebp), %edx
    movl  %esp, 0(%edx)
    movl  $0x5eb05eb0, %ebx
    movl  $0x51515151, %esi
    movl  $0xd1d1d1d1, %edi
    pushl %ecx
    call  *%eax
    movl  20(%ebp), %ecx
    movl  %esp, 4(%ecx)
    movl  %ebx, 8(%ecx)
    movl  %esi, 12(%ecx)
    movl  %edi, 16(%ecx)
    leal  -12(%ebp), %esp
    popl  %edi
    popl  %esi
    popl  %ebx
    popl  %ebp
    ret
)");

namespace wintest {
namespace {

struct Subject {
    int which;
    PlainCall call;
};

// One working call per export, big enough that the module's vector code runs.
std::vector<Subject> Subjects() {
    const std::vector<BarValues> bars = RandomWalk(5, 300, 80.0);
    std::vector<Subject> subjects;
    const auto add = [&](int which, auto setUp) {
        Subject s{which, {}};
        s.call.SetBars(bars);
        setUp(s.call);
        subjects.push_back(std::move(s));
    };
    add(kMYMACLOSE, [](PlainCall& c) { c.arg1 = {20}; });
    add(kMYMACLOSE_CALC_PREV, [](PlainCall& c) { c.arg1 = {20}; });
    add(kMYMAVAR, [](PlainCall& c) {
        c.arg1.assign(300, 1.0f);
        c.arg1Start = 7;
        c.arg2 = {33};
    });
    add(kMYMAVAR_CALC_PREV, [](PlainCall& c) { c.arg2 = {33}; });
    add(kFORCAST, [&](PlainCall& c) {
        for (const BarValues& b : bars) c.arg1.push_back(b.close);
        c.arg1Start = 3;
        c.arg2 = {25};
    });
    add(kFORZQ2, [](PlainCall&) {});
    for (int accessor = kFirstAccessor; accessor < kExportCount; ++accessor) add(accessor, [](PlainCall&) {});
    return subjects;
}

}  // namespace

void CheckStackDiscipline(const std::string& dllPath) {
    LoadedModule module;
    if (!LoadModule(dllPath, module)) return;
    int calls = 0;
    for (Subject& subject : Subjects()) {
        const char* name = DecoratedName(subject.which);
        const ExportFunction function = module.functions[subject.which];
        // Reference: the alignment compiled code keeps (0 mod 16 at the call),
        // also through the thunk, so that a callee that leaves its argument
        // on the stack cannot upset this frame.
        std::int32_t expected = 0;
        std::vector<std::uint32_t> expectedResult;
        for (std::uint32_t offset : {0u, 4u, 8u, 12u}) {
            const void* record = subject.call.Record();
            StackProbe probe{};
            std::int32_t returned = 0;
            Fault fault;
            ++calls;
            if (!Trapped([&] { returned = CallAtStackOffset(function, record, offset, &probe); }, fault)) {
                Fail("%s with esp = %u mod 16 at the call: %s", name, offset, DescribeFault(fault).c_str());
                continue;
            }
            WT_EXPECT(probe.espBeforePush % 16 == (offset + 4) % 16, "thunk misplaced esp for %s", name);
            WT_EXPECT(probe.espAfterReturn == probe.espBeforePush,
                      "%s (esp = %u mod 16): esp 0x%08x before the push, 0x%08x after the return: "
                      "the callee removed %d bytes of arguments, not 4",
                      name, offset, probe.espBeforePush, probe.espAfterReturn,
                      static_cast<int>(probe.espAfterReturn - probe.espBeforePush) + 4);
            WT_EXPECT(probe.ebx == kEbx && probe.esi == kEsi && probe.edi == kEdi,
                      "%s (esp = %u mod 16) changed ebx/esi/edi: %08x %08x %08x", name, offset, probe.ebx,
                      probe.esi, probe.edi);
            if (offset == 0) {
                expected = returned;
                expectedResult = subject.call.result;
            }
            WT_EXPECT(returned == expected, "%s (esp = %u mod 16) returned %d, from an aligned stack %d",
                      name, offset, returned, expected);
            WT_EXPECT(subject.call.result == expectedResult,
                      "%s (esp = %u mod 16) wrote other results than from an aligned stack", name, offset);
        }
    }
    Note("%d calls from stacks at 0, 4, 8 and 12 mod 16", calls);
}

}  // namespace wintest

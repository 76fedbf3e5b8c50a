#include "check.h"

#include <cstdarg>
#include <cstdio>

namespace wintest {
namespace {

int failures = 0;
// Enough lines to see the pattern of a fault without flooding the log.
constexpr int kPrintedFailures = 40;

}  // namespace

void Fail(const char* format, ...) {
    if (++failures > kPrintedFailures) return;
    std::va_list args;
    va_start(args, format);
    std::fputs("FAIL: ", stdout);
    std::vprintf(format, args);
    std::fputc('\n', stdout);
    va_end(args);
    if (failures == kPrintedFailures) std::puts("FAIL: ... further failures are counted, not printed");
}

void Note(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    std::fputc('\n', stdout);
    va_end(args);
}

int FailureCount() { return failures; }

}  // namespace wintest

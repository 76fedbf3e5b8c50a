// A small check helper for the Windows test host: failures are printed as
// they happen and counted; a group passes when it counted none.
#pragma once

namespace wintest {

__attribute__((format(gnu_printf, 1, 2))) void Fail(const char* format, ...);
__attribute__((format(gnu_printf, 1, 2))) void Note(const char* format, ...);
int FailureCount();

}  // namespace wintest

#define WT_EXPECT(condition, ...)                       \
    do {                                                \
        if (!(condition)) ::wintest::Fail(__VA_ARGS__); \
    } while (0)

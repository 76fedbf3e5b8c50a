// wintest_host.exe <RARere.dll> <group>: loads the module as the host does
// and runs one group of checks on it; exit status 1 when any check failed.
#include <cstdio>
#include <cstring>
#include <string>

#include "check.h"
#include "fault_trap.h"
#include "groups.h"

namespace {

struct Group {
    const char* name;
    void (*run)(const std::string& dllPath);
};

constexpr Group kGroups[] = {
    {"exports", wintest::CheckExportDirectory},  {"imports", wintest::CheckImports},
    {"stack", wintest::CheckStackDiscipline},    {"bounds", wintest::CheckBounds},
    {"store", wintest::CheckStoreGrowthFailure}, {"lifecycle", wintest::CheckLoadUnloadCycles},
    {"version", wintest::CheckVersionResource},
};

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    for (const Group& group : kGroups) {
        if (argc != 3 || std::strcmp(argv[2], group.name) != 0) continue;
        // A fault the group does not trap itself still ends in a report.
        wintest::Fault fault;
        const std::string dllPath = argv[1];
        if (!wintest::Trapped([&] { group.run(dllPath); }, fault))
            wintest::Fail("%s: unexpected %s", group.name, wintest::DescribeFault(fault).c_str());
        const int failures = wintest::FailureCount();
        std::printf("%s: %s (%d failed checks)\n", group.name, failures == 0 ? "passed" : "FAILED", failures);
        return failures == 0 ? 0 : 1;
    }
    std::fprintf(stderr, "usage: wintest_host.exe <RARere.dll> <group>; groups:");
    for (const Group& group : kGroups) std::fprintf(stderr, " %s", group.name);
    std::fprintf(stderr, "\n");
    return 2;
}

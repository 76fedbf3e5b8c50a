// The differential cases inside the 32-bit Windows build: the module's
// sources compiled for i686 with the DLL's flags, every fast path against
// the literal code. `fast_diff RUN` runs one kernel level forced (or the
// eight-lane kernels), so that ctest lists and times each on its own;
// without an argument every run goes in turn. Exit code 0 when every output
// kept its bits, 1 on a mismatch, 2 on a wrong argument and kSkipped when
// the processor lacks what the one run asked for (ctest reports it skipped).
#include <cstdio>
#include <cstring>

#include "diff_cases.h"
#include "simd/cpu_level.h"

namespace {

using rarere::KernelLevel;
using rarere::fastdiff::Failures;

using rarere::fastdiff::WindowKernels;

// The exit code of a run the processor cannot do: SKIP_RETURN_CODE in CMake.
constexpr int kSkipped = 77;

struct Family {
    const char* name;
    void (*run)(Failures&, const char*, const WindowKernels&);
    bool windowKernels;  // runs the window kernels it is given
};

const Family kFamilies[] = {
    {"forecast windows", rarere::fastdiff::ForecastCases, true},
    {"forecast far from index 0",
     [](Failures& failures, const char*, const WindowKernels& kernels) {
         rarere::fastdiff::ForecastLargeIndexCases(failures, kernels);
     },
     true},
    {"close averages", rarere::fastdiff::CloseAverageCases, true},
    {"exports with argument offsets",
     [](Failures& failures, const char* csv, const WindowKernels&) {
         rarere::fastdiff::ExportCases(failures, csv);
     },
     false},
    {"engine pass",
     [](Failures& failures, const char* csv, const WindowKernels&) {
         rarere::fastdiff::EnginePassCases(failures, csv);
     },
     false},
    {"several securities side by side",
     [](Failures& failures, const char* csv, const WindowKernels&) {
         rarere::fastdiff::EngineManyCases(failures, csv);
     },
     false},
};

// One run: a kernel level forced with every family on the module's
// kernels, or (eightLanes) the window kernels' templates at eight lanes,
// the AVX-512 level's width, built for AVX2 so that they run on any AVX2
// processor.
struct Run {
    const char* argument;
    KernelLevel level;  // forced; for eightLanes, the level their build needs
    bool eightLanes;
};

const Run kRuns[] = {
    {"scalar", KernelLevel::Scalar, false}, {"sse2", KernelLevel::Sse2, false},
    {"avx2", KernelLevel::Avx2, false},     {"avx512", KernelLevel::Avx512, false},
    {"8lanes", KernelLevel::Avx2, true},
};

// One family with the given kernels; true when every output kept its bits.
bool RunFamily(const Family& family, const char* label, const WindowKernels& kernels) {
    Failures failures;
    family.run(failures, RARERE_SAMPLE_CSV, kernels);
    std::printf("%s  %-7s %s\n", failures.empty() ? "ok  " : "FAIL", label, family.name);
    for (const auto& line : failures) std::printf("      %s\n", line.c_str());
    return failures.empty();
}

// The families of one run: 0 when all kept their bits, 1 on a mismatch,
// kSkipped when the processor lacks the run's level.
int RunOne(const Run& run) {
    if (rarere::SupportedKernelLevel() < run.level) {
        if (run.eightLanes)
            std::printf("skip  8 lanes %s, which their build needs, not supported on this processor\n",
                        rarere::KernelLevelName(run.level));
        else
            std::printf("skip  %-7s not supported on this processor\n", rarere::KernelLevelName(run.level));
        return kSkipped;
    }
    // The eight-lane kernels are called directly; the widest level keeps
    // the dispatch out of their way.
    rarere::SetKernelLevel(run.eightLanes ? KernelLevel::Avx512 : run.level);
    int failed = 0;
    for (const Family& family : kFamilies) {
        if (run.eightLanes && !family.windowKernels) continue;
        const char* label = run.eightLanes ? "8 lanes" : rarere::KernelLevelName(run.level);
        const WindowKernels& kernels =
            run.eightLanes ? rarere::fastdiff::kEightLaneKernels : rarere::fastdiff::kDispatchedKernels;
        failed += RunFamily(family, label, kernels) ? 0 : 1;
    }
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const Run* chosen = nullptr;
    if (argc == 2)
        for (const Run& run : kRuns)
            if (std::strcmp(argv[1], run.argument) == 0) chosen = &run;
    if (argc > 2 || (argc == 2 && chosen == nullptr)) {
        std::printf("usage: fast_diff [RUN], RUN one of:");
        for (const Run& run : kRuns) std::printf(" %s", run.argument);
        std::printf(" (none: every run in turn)\n");
        return 2;
    }
    if (rarere::fastdiff::SampleBars(RARERE_SAMPLE_CSV).size() < 1000) {
        std::printf("FAIL: cannot read the sample bars %s\n", RARERE_SAMPLE_CSV);
        return 1;
    }
    if (chosen != nullptr) return RunOne(*chosen);
    int failed = 0;
    for (const Run& run : kRuns) failed += RunOne(run) == 1 ? 1 : 0;
    return failed == 0 ? 0 : 1;
}

// The differential cases inside the 32-bit Windows build: the module's
// sources compiled for i686 with the DLL's flags, each kernel level forced
// in turn, every fast path against the literal code. Exit code 0 when
// every output kept its bits.
#include <cstdio>

#include "diff_cases.h"
#include "simd/cpu_level.h"

namespace {

using rarere::KernelLevel;
using rarere::fastdiff::Failures;

using rarere::fastdiff::WindowKernels;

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

// One family with the given kernels; true when every output kept its bits.
bool Run(const Family& family, const char* label, const WindowKernels& kernels) {
    Failures failures;
    family.run(failures, RARERE_SAMPLE_CSV, kernels);
    std::printf("%s  %-7s %s\n", failures.empty() ? "ok  " : "FAIL", label, family.name);
    for (const auto& line : failures) std::printf("      %s\n", line.c_str());
    return failures.empty();
}

}  // namespace

int main() {
    if (rarere::fastdiff::SampleBars(RARERE_SAMPLE_CSV).size() < 1000) {
        std::printf("FAIL: cannot read the sample bars %s\n", RARERE_SAMPLE_CSV);
        return 1;
    }
    int failed = 0;
    for (KernelLevel level :
         {KernelLevel::Scalar, KernelLevel::Sse2, KernelLevel::Avx2, KernelLevel::Avx512}) {
        if (rarere::SetKernelLevel(level) != level) {
            std::printf("skip  %-7s not supported on this processor\n", rarere::KernelLevelName(level));
            continue;
        }
        for (const Family& family : kFamilies)
            failed +=
                Run(family, rarere::KernelLevelName(level), rarere::fastdiff::kDispatchedKernels) ? 0 : 1;
    }
    // The window kernels' templates at eight lanes, built for AVX2: the
    // AVX-512 level's width, run whether or not the processor has AVX-512.
    rarere::SetKernelLevel(KernelLevel::Avx512);
    if (rarere::SupportedKernelLevel() < KernelLevel::Avx2) {
        std::printf("skip  8 lanes  AVX2, which their build needs, not supported on this processor\n");
    } else {
        for (const Family& family : kFamilies)
            if (family.windowKernels)
                failed += Run(family, "8 lanes", rarere::fastdiff::kEightLaneKernels) ? 0 : 1;
    }
    return failed == 0 ? 0 : 1;
}

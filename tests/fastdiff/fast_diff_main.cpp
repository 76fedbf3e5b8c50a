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

struct Family {
    const char* name;
    void (*run)(Failures&, const char*);
};

void ForecastFarFromIndexZero(Failures& failures, const char*) {
    rarere::fastdiff::ForecastLargeIndexCases(failures);
}

const Family kFamilies[] = {
    {"forecast windows", rarere::fastdiff::ForecastCases},
    {"forecast far from index 0", ForecastFarFromIndexZero},
    {"close averages", rarere::fastdiff::CloseAverageCases},
    {"exports with argument offsets", rarere::fastdiff::ExportCases},
    {"engine pass", rarere::fastdiff::EnginePassCases},
};

}  // namespace

int main() {
    if (rarere::fastdiff::SampleBars(RARERE_SAMPLE_CSV).size() < 1000) {
        std::printf("FAIL: cannot read the sample bars %s\n", RARERE_SAMPLE_CSV);
        return 1;
    }
    int failed = 0;
    for (KernelLevel level : {KernelLevel::Scalar, KernelLevel::Sse2, KernelLevel::Avx2, KernelLevel::Avx512}) {
        if (rarere::SetKernelLevel(level) != level) {
            std::printf("skip  %-7s not supported on this processor\n", rarere::KernelLevelName(level));
            continue;
        }
        for (const Family& family : kFamilies) {
            Failures failures;
            family.run(failures, RARERE_SAMPLE_CSV);
            std::printf("%s  %-7s %s\n", failures.empty() ? "ok  " : "FAIL", rarere::KernelLevelName(level), family.name);
            for (const auto& line : failures) std::printf("      %s\n", line.c_str());
            failed += failures.empty() ? 0 : 1;
        }
    }
    return failed == 0 ? 0 : 1;
}

// The fast kernels and the fast engine pass against the literal code, bit
// for bit, with each kernel level forced in turn.
#include <gtest/gtest.h>

#include "fastdiff/diff_cases.h"
#include "simd/cpu_level.h"

namespace rarere {
namespace {

using fastdiff::Failures;

void ExpectNone(const Failures& failures) {
    std::string lines;
    for (const std::string& line : failures) lines += line + "\n";
    EXPECT_TRUE(failures.empty()) << lines;
}

class FastDiff : public ::testing::TestWithParam<KernelLevel> {
protected:
    void SetUp() override {
        if (SetKernelLevel(GetParam()) != GetParam())
            GTEST_SKIP() << KernelLevelName(GetParam()) << " not supported by this processor or OS";
    }
    void TearDown() override { SetKernelLevel(KernelLevel::Avx512); }
};

TEST_P(FastDiff, ForecastWindows) {
    Failures failures;
    fastdiff::ForecastCases(failures, RARERE_SAMPLE_CSV);
    ExpectNone(failures);
}

TEST_P(FastDiff, ForecastFarFromIndexZero) {
    Failures failures;
    fastdiff::ForecastLargeIndexCases(failures);
    ExpectNone(failures);
}

TEST_P(FastDiff, CloseAverages) {
    Failures failures;
    fastdiff::CloseAverageCases(failures, RARERE_SAMPLE_CSV);
    ExpectNone(failures);
}

TEST_P(FastDiff, ExportsWithArgumentOffsets) {
    Failures failures;
    fastdiff::ExportCases(failures, RARERE_SAMPLE_CSV);
    ExpectNone(failures);
}

TEST_P(FastDiff, EnginePass) {
    Failures failures;
    fastdiff::EnginePassCases(failures, RARERE_SAMPLE_CSV);
    ExpectNone(failures);
}

INSTANTIATE_TEST_SUITE_P(Levels, FastDiff,
                         ::testing::Values(KernelLevel::Scalar, KernelLevel::Sse2, KernelLevel::Avx2, KernelLevel::Avx512),
                         [](const ::testing::TestParamInfo<KernelLevel>& level) {
                             switch (level.param) {
                             case KernelLevel::Scalar: return std::string("Scalar");
                             case KernelLevel::Sse2: return std::string("Sse2");
                             case KernelLevel::Avx2: return std::string("Avx2");
                             case KernelLevel::Avx512: return std::string("Avx512");
                             }
                             return std::string("Unknown");
                         });

// The window kernels' templates at the AVX-512 level's width of eight
// lanes, built for AVX2: they run here whether or not the processor has
// AVX-512, which the real level's cases above need.
class EightLaneKernels : public ::testing::Test {
protected:
    void SetUp() override {
        if (SupportedKernelLevel() < KernelLevel::Avx2)
            GTEST_SKIP() << "AVX2, which the eight-lane build needs, not supported by this processor or OS";
    }
};

TEST_F(EightLaneKernels, ForecastWindows) {
    Failures failures;
    fastdiff::ForecastCases(failures, RARERE_SAMPLE_CSV, fastdiff::kEightLaneKernels);
    fastdiff::ForecastLargeIndexCases(failures, fastdiff::kEightLaneKernels);
    ExpectNone(failures);
}

TEST_F(EightLaneKernels, CloseAverages) {
    Failures failures;
    fastdiff::CloseAverageCases(failures, RARERE_SAMPLE_CSV, fastdiff::kEightLaneKernels);
    ExpectNone(failures);
}

TEST(FastDiffData, SampleBarsAreRead) {
    EXPECT_GT(fastdiff::SampleBars(RARERE_SAMPLE_CSV).size(), 1000u);
}

TEST(KernelLevelTest, ForcingCapsAtTheSupportedLevel) {
    const KernelLevel supported = SupportedKernelLevel();
    EXPECT_EQ(SetKernelLevel(KernelLevel::Scalar), KernelLevel::Scalar);
    EXPECT_EQ(ActiveKernelLevel(), KernelLevel::Scalar);
    EXPECT_EQ(SetKernelLevel(KernelLevel::Avx512), supported);
    EXPECT_EQ(ActiveKernelLevel(), supported);
    const KernelLevel belowWidest = supported == KernelLevel::Avx512 ? KernelLevel::Avx2 : supported;
    EXPECT_EQ(SetKernelLevel(KernelLevel::Avx2), belowWidest);
    EXPECT_GE(static_cast<int>(supported), static_cast<int>(KernelLevel::Sse2));  // the build's baseline
}

}  // namespace
}  // namespace rarere

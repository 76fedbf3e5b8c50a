// The fast kernels and the fast engine pass against the literal code, bit
// for bit, with each kernel level forced in turn.
#include <gtest/gtest.h>

#include "fastdiff/diff_cases.h"
#include "simd/cpu_level.h"

namespace rarere {
namespace {

using fastdiff::Failures;

// Joins the reported lines into one message, so a failing test shows them together. Report in
// diff_cases.cpp stops adding lines at 40, which bounds the message.
void ExpectNone(const Failures& failures) {
    std::string lines;
    for (const std::string& line : failures) lines += line + "\n";
    EXPECT_TRUE(failures.empty()) << lines;
}

// The kernel level is shared by the whole process, so each test sets its own in SetUp and TearDown
// puts back the widest supported one for the tests that follow.
class FastDiff : public ::testing::TestWithParam<KernelLevel> {
protected:
    void SetUp() override {
        // SetKernelLevel returns the level that took effect, capped at what the machine supports.
        // Where AVX2 is the widest, a request for Avx512 gives Avx2, and without the skip the AVX2
        // kernels would pass under the AVX-512 name.
        if (SetKernelLevel(GetParam()) != GetParam())
            GTEST_SKIP() << KernelLevelName(GetParam()) << " not supported by this processor or OS";
    }
    // Runs after a skipped test too. Asking for Avx512 is enough on every machine because of the
    // cap.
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

// Argument 1 is a number when its start is -1, otherwise a series beginning at bar 0, 3 or 40.
// With start 3 and a window of 14, FORCAST must return 3 + 14 - 1 = 16 and leave the earlier
// elements untouched.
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

// Stricter than the other cases: NaN payloads must match as well, and bars resumed from saved
// carries must reproduce the series of a lone pass.
TEST_P(FastDiff, SeveralSecuritiesSideBySide) {
    Failures failures;
    fastdiff::EngineManyCases(failures, RARERE_SAMPLE_CSV);
    ExpectNone(failures);
}

INSTANTIATE_TEST_SUITE_P(Levels, FastDiff,
                         ::testing::Values(KernelLevel::Scalar, KernelLevel::Sse2, KernelLevel::Avx2,
                                           KernelLevel::Avx512),
                         [](const ::testing::TestParamInfo<KernelLevel>& level) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique within the suite.
                             switch (level.param) {
                             case KernelLevel::Scalar:
                                 return std::string("Scalar");
                             case KernelLevel::Sse2:
                                 return std::string("Sse2");
                             case KernelLevel::Avx2:
                                 return std::string("Avx2");
                             case KernelLevel::Avx512:
                                 return std::string("Avx512");
                             }
                             return std::string("Unknown");
                         });

// The window kernels' templates at the AVX-512 level's width of eight
// lanes, built for AVX2: they run here whether or not the processor has
// AVX-512, which the real level's cases above need.
class EightLaneKernels : public ::testing::Test {
protected:
    // Only queries the level and forces nothing, since the tests pass the eight-lane kernels
    // directly. Failure lines therefore start with whichever level is active, followed by "eight
    // lanes: ".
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

// SampleBars returns an empty vector when the file cannot be opened, and comparisons over zero
// bars pass. This test makes a missing or truncated sample visible.
TEST(FastDiffData, SampleBarsAreRead) { EXPECT_GT(fastdiff::SampleBars(RARERE_SAMPLE_CSV).size(), 1000u); }

TEST(KernelLevelTest, ForcingCapsAtTheSupportedLevel) {
    const KernelLevel supported = SupportedKernelLevel();
    EXPECT_EQ(SetKernelLevel(KernelLevel::Scalar), KernelLevel::Scalar);
    EXPECT_EQ(ActiveKernelLevel(), KernelLevel::Scalar);
    EXPECT_EQ(SetKernelLevel(KernelLevel::Avx512), supported);
    EXPECT_EQ(ActiveKernelLevel(), supported);
    // Avx2 is a step down only on an AVX-512 machine; elsewhere the cap leaves the supported
    // level, such as Sse2, in place.
    const KernelLevel belowWidest = supported == KernelLevel::Avx512 ? KernelLevel::Avx2 : supported;
    EXPECT_EQ(SetKernelLevel(KernelLevel::Avx2), belowWidest);
    EXPECT_GE(static_cast<int>(supported), static_cast<int>(KernelLevel::Sse2));  // the build's baseline
}

// The level from what CPUID and XCR0 report, for processors and operating
// systems this machine is not: each level needs its instructions and the
// OS's saving of every register state it touches.
TEST(KernelLevelTest, LevelFollowsTheFeatureBits) {
    // Bit positions in CPUID leaf 1: SSE2 is in EDX, OSXSAVE and AVX are in ECX.
    constexpr std::uint32_t kSse2 = 1u << 26, kOsxsave = 1u << 27, kAvx = 1u << 28;
    // Bit positions in EBX of CPUID leaf 7.
    constexpr std::uint32_t kAvx2 = 1u << 5, kF = 1u << 16, kDq = 1u << 17, kBw = 1u << 30, kVl = 1u << 31;
    constexpr std::uint32_t kAvx512 = kF | kDq | kBw | kVl;
    struct Case {
        const char* name;
        // Filled in the order leaf 1 ECX, leaf 1 EDX, leaf 7 EBX, XCR0.
        CpuFeatureBits bits;
        KernelLevel level;
    };
    // In XCR0, 0x7 covers x87, XMM and YMM state, and 0xe0 adds opmasks, upper ZMM halves and
    // ZMM16-31. Thus 0xc7 lacks bit 5, the opmasks, and the level falls to Avx2, while 0xe6 lacks
    // only x87 and keeps Avx512.
    const Case cases[] = {
        {"nothing", {}, KernelLevel::Scalar},
        {"SSE2 only", {0, kSse2, 0, 0}, KernelLevel::Sse2},
        {"AVX2 without OSXSAVE", {kAvx, kSse2, kAvx2 | kAvx512, 0xe7}, KernelLevel::Sse2},
        {"AVX2, the OS saves no upper halves", {kOsxsave | kAvx, kSse2, kAvx2, 0x3}, KernelLevel::Sse2},
        {"AVX2", {kOsxsave | kAvx, kSse2, kAvx2, 0x7}, KernelLevel::Avx2},
        {"AVX-512, the OS saves no ZMM state",
         {kOsxsave | kAvx, kSse2, kAvx2 | kAvx512, 0x7},
         KernelLevel::Avx2},
        {"AVX-512, the OS saves no opmasks",
         {kOsxsave | kAvx, kSse2, kAvx2 | kAvx512, 0xc7},
         KernelLevel::Avx2},
        {"AVX-512, the OS saves no upper ZMM16-31",
         {kOsxsave | kAvx, kSse2, kAvx2 | kAvx512, 0x67},
         KernelLevel::Avx2},
        {"AVX-512 without DQ", {kOsxsave | kAvx, kSse2, kAvx2 | kF | kBw | kVl, 0xe7}, KernelLevel::Avx2},
        {"AVX-512 without BW", {kOsxsave | kAvx, kSse2, kAvx2 | kF | kDq | kVl, 0xe7}, KernelLevel::Avx2},
        {"AVX-512 without VL", {kOsxsave | kAvx, kSse2, kAvx2 | kF | kDq | kBw, 0xe7}, KernelLevel::Avx2},
        {"AVX-512", {kOsxsave | kAvx, kSse2, kAvx2 | kAvx512, 0xe7}, KernelLevel::Avx512},
        {"AVX-512, x87 state not saved",
         {kOsxsave | kAvx, kSse2, kAvx2 | kAvx512, 0xe6},
         KernelLevel::Avx512},
        {"AVX-512 without AVX2", {kOsxsave | kAvx, kSse2, kAvx512, 0xe7}, KernelLevel::Sse2},
    };
    for (const Case& c : cases) EXPECT_EQ(LevelFromFeatureBits(c.bits), c.level) << c.name;
}

}  // namespace
}  // namespace rarere

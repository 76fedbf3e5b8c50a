// When a window's sums may be slid from bar to bar instead of summed afresh:
// sums of multiples of one ulp are exact below 2^53 ulps (docs/fast-paths.md,
// "Exact sums of multiples of an ulp"). Everything here has internal
// linkage, for the same reason as simd/lanes.h.
#pragma once

#include <bit>
#include <cstdint>
#include <emmintrin.h>

namespace rarere {
namespace {

// Magnitudes of some floats, kept as the bits of |v|: for finite values the
// order of the bits is the order of the magnitudes.
struct MagnitudeRange {
    std::int32_t largest;          // 0x7f800000 or more when a NaN or an infinity is among them
    std::int32_t smallestNonzero;  // INT32_MAX while every value is zero
};

constexpr MagnitudeRange kNoMagnitudes{0, INT32_MAX};

// The magnitude bits of an infinity; a NaN's lie above them.
constexpr std::int32_t kNonFiniteBits = 0x7f800000;

inline bool OnlyFinite(MagnitudeRange range) { return range.largest < kNonFiniteBits; }

inline std::int32_t MagnitudeBits(float value) {
    return static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(value) & 0x7fffffffu);
}

inline MagnitudeRange Include(MagnitudeRange range, MagnitudeRange more) {
    return MagnitudeRange{
        more.largest > range.largest ? more.largest : range.largest,
        more.smallestNonzero < range.smallestNonzero ? more.smallestNonzero : range.smallestNonzero};
}

inline MagnitudeRange Include(MagnitudeRange range, float value) {
    const std::int32_t bits = MagnitudeBits(value);
    const std::int32_t nonzero = bits == 0 ? INT32_MAX : bits;
    return MagnitudeRange{bits > range.largest ? bits : range.largest,
                          nonzero < range.smallestNonzero ? nonzero : range.smallestNonzero};
}

// The most lanes a lane type carries (Avx512Lanes): the slides in lanes
// check their sums for that many differences added together.
constexpr int kMostLanes = 8;

// True when sums of at most `terms` terms value * x, with the values in
// `range` and integers 0 <= x <= maxAbscissa, are exact at every step.
// The bound is checked against 2^51 * g rather than 2^53 * g: the two
// products that form it may each round up by half an ulp.
inline bool SumsAreExact(MagnitudeRange range, double terms, double maxAbscissa) {
    if (!OnlyFinite(range)) return false;
    if (range.smallestNonzero == INT32_MAX) return true;  // all zero
    // The ulp of a float with biased exponent e >= 1 is 2^(e - 150); the
    // subnormals share the ulp of the smallest normals.
    const std::int32_t exponent = range.smallestNonzero >> 23;
    const std::int64_t ulpExponent = (exponent < 1 ? 1 : exponent) - 150;
    const double limit = std::bit_cast<double>(static_cast<std::uint64_t>(ulpExponent + 51 + 1023) << 52);
    const double largest = static_cast<double>(std::bit_cast<float>(range.largest));
    return terms * largest * (maxAbscissa < 1.0 ? 1.0 : maxAbscissa) <= limit;
}

// Include() in each lane: the largest magnitude and the smallest nonzero one.
inline void IncludeInLanes(__m128i& largest, __m128i& smallestNonzero, __m128 values) {
    const __m128i magnitudeMask = _mm_set1_epi32(0x7fffffff);  // also INT32_MAX, which a zero counts as
    const __m128i bits = _mm_and_si128(_mm_castps_si128(values), magnitudeMask);
    const __m128i isZero = _mm_cmpeq_epi32(bits, _mm_setzero_si128());
    const __m128i nonzero = _mm_or_si128(bits, _mm_and_si128(isZero, magnitudeMask));
    const __m128i above = _mm_cmpgt_epi32(bits, largest);  // both within 0 ... INT32_MAX
    largest = _mm_or_si128(_mm_and_si128(above, bits), _mm_andnot_si128(above, largest));
    const __m128i below = _mm_cmplt_epi32(nonzero, smallestNonzero);
    smallestNonzero = _mm_or_si128(_mm_and_si128(below, nonzero), _mm_andnot_si128(below, smallestNonzero));
}

// IncludeInLanes, or the lane type's own form of it where its instruction
// set has a shorter one (IncludeMagnitudes).
template <class V>
inline void IncludeInLanesFor(__m128i& largest, __m128i& smallestNonzero, __m128 values) {
    if constexpr (requires { V::IncludeMagnitudes(largest, smallestNonzero, values); })
        V::IncludeMagnitudes(largest, smallestNonzero, values);
    else
        IncludeInLanes(largest, smallestNonzero, values);
}

// The range with the lanes of largest and smallestNonzero included.
inline MagnitudeRange IncludeLanes(MagnitudeRange range, __m128i largest, __m128i smallestNonzero) {
    alignas(16) std::int32_t largestOf[4], smallestOf[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(largestOf), largest);
    _mm_store_si128(reinterpret_cast<__m128i*>(smallestOf), smallestNonzero);
    for (int j = 0; j < 4; ++j) range = Include(range, MagnitudeRange{largestOf[j], smallestOf[j]});
    return range;
}

// The range with values[0 ... count - 1] included, four at a time.
template <class V>
inline MagnitudeRange IncludeAll(MagnitudeRange range, const float* values, std::int64_t count) {
    __m128i largest = _mm_set1_epi32(range.largest), smallestNonzero = _mm_set1_epi32(range.smallestNonzero);
    std::int64_t j = 0;
    for (; j + 4 <= count; j += 4) IncludeInLanesFor<V>(largest, smallestNonzero, _mm_loadu_ps(values + j));
    range = IncludeLanes(range, largest, smallestNonzero);
    for (; j < count; ++j) range = Include(range, values[j]);
    return range;
}

}  // namespace
}  // namespace rarere

// The bar compare at AVX2: eight records a round, each record's high, low
// and close (16 bytes from the high on) in one 128-bit half, turned into
// rows of eight within the halves and compared with the copies as integers.
#include <cstdint>
#include <immintrin.h>

#include "engine/bar_compare.h"
#include "host/call_record.h"

#include "simd/avx2_target_begin.h"

#include "engine/bar_compare_rounds.h"

namespace rarere {
namespace {

__m256 TwoRecords(const BarRecord* bars, int k) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(&bars[k].high)),
                                _mm_loadu_ps(&bars[k + 4].high), 1);
}

__m256i Loaded(const float* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

}  // namespace

std::int32_t SameBarsAvx2(const BarRecord* bars, const float* high, const float* low, const float* close,
                          std::int32_t count) {
    return SameRounds<8>(bars, count, [&](std::int32_t i) {
        const BarRecord* const b = bars + i;
        // Row r of half h: record 4h + r; columns high, low, close, unread.
        const __m256 r0 = TwoRecords(b, 0), r1 = TwoRecords(b, 1), r2 = TwoRecords(b, 2),
                     r3 = TwoRecords(b, 3);
        const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
        const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
        const __m256 highs = _mm256_shuffle_ps(t0, t2, 0x44), lows = _mm256_shuffle_ps(t0, t2, 0xee);
        const __m256 closes = _mm256_shuffle_ps(t1, t3, 0x44);
        const __m256i differ =
            _mm256_or_si256(_mm256_or_si256(_mm256_xor_si256(_mm256_castps_si256(highs), Loaded(high + i)),
                                            _mm256_xor_si256(_mm256_castps_si256(lows), Loaded(low + i))),
                            _mm256_xor_si256(_mm256_castps_si256(closes), Loaded(close + i)));
        return !_mm256_testz_si256(differ, differ);
    });
}

}  // namespace rarere

#include "simd/avx2_target_end.h"

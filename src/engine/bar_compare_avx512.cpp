// The bar compare at AVX-512: two records a 512-bit load, four records'
// high, low and close picked into one register by a two-source permute and
// compared under a mask with the copies laid out the same way, sixteen bars
// a round.
#include <cstdint>
#include <immintrin.h>

#include "engine/bar_compare.h"
#include "host/call_record.h"

#include "simd/avx512_target_begin.h"

#include "engine/bar_compare_rounds.h"

namespace rarere {
namespace {

// Bits that differ among four bars from bar k: high, low, close in lanes 0-11.
__mmask16 FourBarsDiffer(const BarRecord* bars, const float* high, const float* low, const float* close,
                         std::int32_t k) {
    // Dwords of records k, k + 1 (source a) and k + 2, k + 3 (source b):
    // record r's high at 8r + 2, its low at 8r + 3, its close at 8r + 4.
    const __m512i pick = _mm512_setr_epi32(2, 10, 18, 26, 3, 11, 19, 27, 4, 12, 20, 28, 0, 0, 0, 0);
    const __m512i a = _mm512_loadu_si512(bars + k), b = _mm512_loadu_si512(bars + k + 2);
    const __m512i got = _mm512_permutex2var_epi32(a, pick, b);
    __m512i want = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(high + k)));
    want = _mm512_inserti32x4(want, _mm_loadu_si128(reinterpret_cast<const __m128i*>(low + k)), 1);
    want = _mm512_inserti32x4(want, _mm_loadu_si128(reinterpret_cast<const __m128i*>(close + k)), 2);
    return _mm512_mask_cmpneq_epi32_mask(0x0fff, got, want);
}

}  // namespace

std::int32_t SameBarsAvx512(const BarRecord* bars, const float* high, const float* low, const float* close,
                            std::int32_t count) {
    return SameRounds<16>(bars, count, [&](std::int32_t i) {
        return (FourBarsDiffer(bars, high, low, close, i) | FourBarsDiffer(bars, high, low, close, i + 4) |
                FourBarsDiffer(bars, high, low, close, i + 8) |
                FourBarsDiffer(bars, high, low, close, i + 12)) != 0;
    });
}

}  // namespace rarere

#include "simd/avx512_target_end.h"

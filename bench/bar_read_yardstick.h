// The yardstick of the bar compare: the least work that reads every byte of
// the host's records, 32 bytes a bar, folded into one register.
#pragma once

#include <cstdint>
#include <emmintrin.h>

#include "host/call_record.h"

namespace rarere::bench {

inline std::uint32_t ReadEveryRecord(const BarRecord* bars, std::int32_t count) {
    const auto* p = reinterpret_cast<const __m128i*>(bars);
    __m128i a = _mm_setzero_si128(), b = _mm_setzero_si128();
    for (std::int32_t i = 0; i < count; ++i) {
        a = _mm_or_si128(a, _mm_loadu_si128(p + 2 * i));
        b = _mm_or_si128(b, _mm_loadu_si128(p + 2 * i + 1));
    }
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_or_si128(a, b)));
}

}  // namespace rarere::bench

// The round loop the vector bar compares share: rounds of kRoundBars bars
// front to back, the records asked for kAheadBars bars ahead, up to the
// first round that differs. Include it inside each file's target region,
// after every other header: everything here has internal linkage.
#pragma once

#include <cstdint>
#include <xmmintrin.h>

#include "host/call_record.h"

namespace rarere {
namespace {

constexpr std::int32_t kAheadBars = 256;  // 8 KiB of records ahead

// Bars from the first in whole rounds for which `differs(i)`, the round
// from bar i, found nothing.
template <std::int32_t kRoundBars, class Differs>
std::int32_t SameRounds(const BarRecord* bars, std::int32_t count, Differs differs) {
    std::int32_t i = 0;
    for (; i + kRoundBars <= count; i += kRoundBars) {
        if (i + kAheadBars < count)
            for (std::int32_t line = 0; line < kRoundBars; line += 2)
                _mm_prefetch(reinterpret_cast<const char*>(bars + i + kAheadBars + line), _MM_HINT_T0);
        if (differs(i)) break;
    }
    return i;
}

}  // namespace
}  // namespace rarere

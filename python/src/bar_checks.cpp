/*
 * Sorts the bars of price arrays into sound, partly missing, wholly missing and suspect ones. A
 * quick scan runs first and ends the work when no bar stands out; otherwise a second pass
 * classifies bar by bar, in ascending order, into a result that the caller gets by value.
 */
#include "bar_checks.h"

namespace rarere::python {
namespace {

void Note(BarChecks& checks, BarCheckKind kind, std::int32_t position) {
    // The old count is tested, so only the first hit sets the position.
    if (checks.count[kind]++ == 0) checks.first[kind] = position;
}

// Whether any bar needs a closer look: clean data, the common case, costs
// one pass of comparisons whose masks are OR-ed four bars at a time.
template <class Price>
bool AnyToLookAt(const Price* high, const Price* low, const Price* close, std::int32_t count) {
    std::int32_t i = 0;
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    __m128 flags = zero;
    if (high == nullptr) {
        for (; i + 4 <= count; i += 4) {
            const __m128 c = Load4(close + i);
            // NaN fails the <= test, hence the separate unordered compare.
            flags = _mm_or_ps(flags, _mm_or_ps(_mm_cmpunord_ps(c, c), _mm_cmple_ps(c, zero)));
        }
    } else {
        for (; i + 4 <= count; i += 4)
            flags = _mm_or_ps(flags, LookCloser(Load4(high + i), Load4(low + i), Load4(close + i)));
    }
    if (_mm_movemask_ps(flags) != 0) return true;
#endif
    // Takes what the blocks of four left: of 10 bars, 8 and 9; without SSE2, all of them.
    for (; i < count; ++i) {
        const float c = static_cast<float>(close[i]);
        const bool look = high == nullptr
                              ? c != c || c <= 0
                              : LookCloser(static_cast<float>(high[i]), static_cast<float>(low[i]), c);
        if (look) return true;
    }
    return false;
}

}  // namespace

template <class Price>
BarChecks CheckBars(const Price* high, const Price* low, const Price* close, std::int32_t count) {
    BarChecks checks;
    if (!AnyToLookAt(high, low, close, count)) return checks;
    const bool hasHighLow = high != nullptr;
    for (std::int32_t i = 0; i < count; ++i) {
        const float c = static_cast<float>(close[i]);
        // With closes alone the copies make missing 0 or 3, never partial.
        const float h = hasHighLow ? static_cast<float>(high[i]) : c;
        const float l = hasHighLow ? static_cast<float>(low[i]) : c;
        const int missing = (h != h) + (l != l) + (c != c);
        if (missing == 3) {
            Note(checks, kSkippedRow, i);
            continue;
        }
        // A partial bar gets no suspect kinds; only the first one's position is kept.
        if (missing > 0) {
            if (checks.firstPartial < 0) checks.firstPartial = i;
            continue;
        }
        const unsigned kinds = tool::SuspectKinds(h, l, c, hasHighLow);
        // Bit k stands for kind k, so kinds == 3 counts the bar under both 0 and 1.
        for (int kind = 0; kind < kSkippedRow; ++kind)
            if (kinds >> kind & 1u) Note(checks, BarCheckKind(kind), i);
    }
    return checks;
}

// The template's body is visible only here, so callers link against these two instantiations.
template BarChecks CheckBars(const float*, const float*, const float*, std::int32_t);
template BarChecks CheckBars(const double*, const double*, const double*, std::int32_t);

}  // namespace rarere::python

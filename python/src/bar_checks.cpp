#include "bar_checks.h"

namespace rarere::python {
namespace {

void Note(BarChecks& checks, BarCheckKind kind, std::int32_t position) {
    if (checks.count[kind]++ == 0) checks.first[kind] = position;
}

}  // namespace

template <class Price>
BarChecks CheckBars(const Price* high, const Price* low, const Price* close, std::int32_t count) {
    BarChecks checks;
    const bool hasHighLow = high != nullptr;
    for (std::int32_t i = 0; i < count; ++i) {
        const float c = static_cast<float>(close[i]);
        const float h = hasHighLow ? static_cast<float>(high[i]) : c;
        const float l = hasHighLow ? static_cast<float>(low[i]) : c;
        const int missing = (h != h) + (l != l) + (c != c);
        if (missing == 3) {
            Note(checks, kSkippedRow, i);
            continue;
        }
        if (missing > 0) {
            if (checks.firstPartial < 0) checks.firstPartial = i;
            continue;
        }
        if (c <= 0 || h <= 0 || l <= 0) Note(checks, kNotPositive, i);
        if (!hasHighLow) continue;
        if (h < l)
            Note(checks, kHighBelowLow, i);
        else if (c < l || c > h)
            Note(checks, kCloseOutside, i);
    }
    return checks;
}

template BarChecks CheckBars(const float*, const float*, const float*, std::int32_t);
template BarChecks CheckBars(const double*, const double*, const double*, std::int32_t);

}  // namespace rarere::python

// The tool's rules for the prices of a bar, on arrays: a price that is NaN is
// missing; a bar with some prices missing is refused, a row with all of them
// missing is skipped; bars that are kept but usually mean a fault in the
// data (a price of zero or below, the high below the low, the close outside
// high to low) are counted per kind with the first position.
#pragma once

#include <cstdint>

namespace rarere::python {

enum BarCheckKind : int { kNotPositive, kHighBelowLow, kCloseOutside, kSkippedRow, kBarCheckKinds };

struct BarChecks {
    std::int32_t firstPartial = -1;  // the first bar with some prices missing, others not
    std::int32_t count[kBarCheckKinds] = {};
    std::int32_t first[kBarCheckKinds] = {-1, -1, -1, -1};
};

// high and low are null for closes alone (then only prices of zero or below
// are suspect). Values are taken as the floats they become.
template <class Price>
BarChecks CheckBars(const Price* high, const Price* low, const Price* close, std::int32_t count);

template <class Price>
inline bool Missing(Price value) {
    const float f = static_cast<float>(value);
    return f != f;
}

}  // namespace rarere::python

// Bars that are kept but told about: the module takes any float, yet a zero
// or negative price, a high below the low or a close outside the bar's
// range usually mean a fault in the data. One rule for the tool's bar files
// and the Python package's arrays (python/CMakeLists.txt includes this
// header), so both warn of the same bars. Header only, on plain floats.
#pragma once

namespace rarere::tool {

// The kinds, in the order both report them; kSkippedRow (a row whose prices
// are all missing) is told about by the callers, which find such rows.
enum SuspectKind : int { kNotPositive, kHighBelowLow, kCloseOutside, kSkippedRow, kSuspectKinds };

// The kinds a bar is suspect of, as bits 1 << kind; without a high and low
// only the close is judged. A high below the low is not also counted as a
// close outside the range.
inline unsigned SuspectKinds(float high, float low, float close, bool hasHighLow) {
    unsigned kinds = 0;
    if (close <= 0 || (hasHighLow && (high <= 0 || low <= 0))) kinds |= 1u << kNotPositive;
    if (!hasHighLow) return kinds;
    if (high < low)
        kinds |= 1u << kHighBelowLow;
    else if (close < low || close > high)
        kinds |= 1u << kCloseOutside;
    return kinds;
}

}  // namespace rarere::tool

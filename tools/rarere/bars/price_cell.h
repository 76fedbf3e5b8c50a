// A price cell: a number (std::from_chars, so "1e3" and "-0.5" are numbers,
// "0x10" and "+1" are not), a marker of a missing price, or neither.
#pragma once

#include <string_view>

namespace rarere::tool {

enum class PriceCell { kNumber, kMissing, kBad };

// `decimalComma`: "104,06" reads as 104.06 (and "104.06" is refused).
// Missing: empty, "-", "null", "NaN", "N/A" in any case. A number outside
// the float range, or not finite, is bad.
PriceCell ReadPriceCell(std::string_view cell, bool decimalComma, float& value);

bool IsMissingPrice(std::string_view cell);

}  // namespace rarere::tool
